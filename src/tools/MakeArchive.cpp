// Build step: turns the plain text of a data archive into the enciphered
// file the program ships ("MetaDB.xdat", "HistoryCleaner.xdat"). The source
// is checked first, against the text format and against what the readers of
// that archive expect; the written file is read back and compared.
//
//   MakeArchive --kind metadb|history [--password-env NAME] SOURCE OUTPUT
//
// The password is the archive's default setting unless the environment
// variable NAME gives another one. It is never printed.
#include "DataArchiveManagerUnit.h"
#include "RuleArchives.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: MakeArchive --kind metadb|history [--password-env NAME] "
                         "SOURCE OUTPUT\n");
    return 2;
}

int Fail(const std::string& source, const std::vector<std::string>& problems) {
    for (const std::string& problem : problems)
        std::fprintf(stderr, "%s: %s\n", source.c_str(), problem.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    std::optional<TRuleArchiveKind> kind;
    std::string passwordEnv;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--kind" && i + 1 < argc) {
            const std::string_view value = argv[++i];
            if (value == "metadb")
                kind = TRuleArchiveKind::MetaDb;
            else if (value == "history")
                kind = TRuleArchiveKind::HistoryCleaner;
            else
                return Usage();
        } else if (arg == "--password-env" && i + 1 < argc) {
            passwordEnv = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else {
            files.emplace_back(arg);
        }
    }
    if (!kind || files.size() != 2) return Usage();
    const std::string& source = files[0];
    const std::string& output = files[1];

    std::string password(RuleArchiveInfo(*kind).Password.Default);
    if (!passwordEnv.empty()) {
        const char* value = std::getenv(passwordEnv.c_str());
        if (!value || !*value) {
            std::fprintf(stderr, "MakeArchive: %s is not set\n", passwordEnv.c_str());
            return 1;
        }
        password = value;
    }

    TDataArchiveManager archive;
    if (!archive.LoadFromHostFile(source, "")) {
        std::fprintf(stderr, "MakeArchive: cannot read %s\n", source.c_str());
        return 1;
    }
    if (auto problems = CheckArchiveText(archive); !problems.empty()) return Fail(source, problems);
    if (auto problems = CheckRuleArchive(archive, *kind); !problems.empty())
        return Fail(source, problems);

    if (!archive.SaveToHostFile(output, password)) {
        std::fprintf(stderr, "MakeArchive: cannot write %s\n", output.c_str());
        return 1;
    }
    TDataArchiveManager check;
    if (!check.LoadFromHostFile(output, password) || check.Lines.Text() != archive.Lines.Text()) {
        std::fprintf(stderr, "MakeArchive: %s does not read back as written\n", output.c_str());
        return 1;
    }
    std::printf("MakeArchive: %s (%d archives)\n", output.c_str(),
                archive.GetArchiveNames()->Count());
    return 0;
}
