/*
 * Supplies the file name and password setting of each rule archive, loads an archive, and checks
 * it on two levels. LoadRuleArchive finds the file through RuleArchiveInfo, has the archive object
 * read it with the password and then runs CheckArchiveText, which looks only at the form of the
 * lines. CheckRuleArchive is a separate call that looks for the sections and keys a reader needs,
 * so a successful load says nothing about those. Both checks collect problem texts instead of
 * stopping at the first one.
 */
#include "RuleArchives.h"

#include "AnsiText.h"
#include "DebugLog.h"
#include "FileToolsUnit.h"
#include "StringToolsUnit.h"

namespace {

// "!827kPQzLMn5tYc%+pd8d7h2xuV", the currency sign 0xA4, "@K5609".
const TRuleArchiveInfo MetaDbInfo{
    "MetaDB.xdat",
    {"RuleArchives", "Passwords", "MetaDB", "!827kPQzLMn5tYc%+pd8d7h2xuV\xA4@K5609"}};
// The 30-character default holds the control byte 0x19.
const TRuleArchiveInfo HistoryInfo{
    "HistoryCleaner.xdat",
    {"RuleArchives", "Passwords", "HistoryCleaner", "!3F7D92<kwT8hVY146QP9]27buy\x19=r"}};

std::string Quoted(const std::string& name) {
    return "archive '" + name + "': ";
}

bool HasSection(const TDataArchiveManager& m, const std::string& archive, std::string_view s) {
    return m.IndexOfSection(archive, s) >= 0;
}

// Entries "0", "1", ... of a section; a gap ends them.
int NumberedCount(const TDataArchiveManager& m, const std::string& archive,
                  std::string_view section) {
    int count = 0;
    // The count doubles as the next number to look up, so entries "0", "1" and "3" give 2. An
    // empty result ends the loop too, so a numbered entry must have a value to be counted.
    while (!m.ReadValue(archive, section, std::to_string(count)).empty())
        ++count;
    return count;
}

std::vector<std::string> TraceLayoutProblems(const TDataArchiveManager& m,
                                             const std::string& archive) {
    std::vector<std::string> problems;
    // Trimmed first, so a value of blanks alone counts as missing.
    if (Trim(m.ReadValue(archive, "H", "Software")).empty())
        problems.push_back("section \"H\" has no \"Software\"");
    if (NumberedCount(m, archive, "k") == 0) problems.push_back("section \"k\" has no key \"0\"");
    // Walks "e0", "e1", ... until a number has no section. With "e0" and "e2" present only "e0" is
    // checked, so the sections must be numbered without gaps.
    for (int i = 0; HasSection(m, archive, "e" + std::to_string(i)); ++i) {
        const std::string section = "e" + std::to_string(i);
        if (m.ReadValue(archive, section, "k").empty() ||
            m.ReadValue(archive, section, "e").empty())
            problems.push_back("section \"" + section + "\" needs \"k\" and \"e\"");
    }
    return problems;
}

std::vector<std::string> ListLayoutProblems(const TDataArchiveManager& m,
                                            const std::string& archive) {
    std::vector<std::string> problems;
    if (m.ReadValue(archive, "Header", "Software").empty())
        problems.push_back("section \"Header\" has no \"Software\"");
    if (NumberedCount(m, archive, "Keys") == 0)
        problems.push_back("section \"Keys\" has no key \"0\"");
    return problems;
}

} // namespace

// The result refers to a constant that lives as long as the program, so callers may keep the
// reference. A kind other than MetaDb gets the history archive, so a new kind needs its own branch
// here.
const TRuleArchiveInfo& RuleArchiveInfo(TRuleArchiveKind kind) {
    return kind == TRuleArchiveKind::MetaDb ? MetaDbInfo : HistoryInfo;
}

std::vector<std::string> CheckRuleArchive(const TDataArchiveManager& archive,
                                          TRuleArchiveKind kind) {
    std::vector<std::string> problems;
    const auto names = archive.GetArchiveNames();
    for (const std::string& name : *names) {
        if (kind == TRuleArchiveKind::MetaDb) {
            // One section of a pair is enough to choose a layout. An archive with "k" but no "H"
            // is therefore checked as a trace layout and reported for its missing "Software", not
            // as an archive of no known layout.
            const bool trace = HasSection(archive, name, "H") || HasSection(archive, name, "k");
            const bool list =
                HasSection(archive, name, "Header") || HasSection(archive, name, "Keys");
            if (!trace && !list)
                problems.push_back(Quoted(name) + "neither the \"H\"/\"k\" nor the "
                                                  "\"Header\"/\"Keys\" sections");
            if (trace)
                for (const std::string& p : TraceLayoutProblems(archive, name))
                    problems.push_back(Quoted(name) + p);
            if (list)
                for (const std::string& p : ListLayoutProblems(archive, name))
                    problems.push_back(Quoted(name) + p);
            continue;
        }
        if (archive.ReadValue(name, "Header", "Software").empty())
            problems.push_back(Quoted(name) + "section \"Header\" has no \"Software\"");
        bool rule = false;
        const auto sections = archive.GetSectionNames(name);
        for (const std::string& section : *sections) {
            // The name is upper-cased before the search, so "Reg1" and "MyRegistry" both count as
            // rule sections; other sections are passed over without a problem text.
            if (UpperCase(section).find("REG") == std::string::npos) continue;
            const std::string lines = archive.GetSectionEntries(name, section)->Text();
            if (Trim(GetEntryValue("Key", lines, "")).empty())
                problems.push_back(Quoted(name) + "rule section \"" + section +
                                   "\" has no \"Key\"");
            // Set even when "Key" is missing, so a faulty rule section gives one problem text and
            // not a second one about having no rule section.
            rule = true;
        }
        if (!rule) problems.push_back(Quoted(name) + "no rule section (a name containing \"Reg\")");
    }
    return problems;
}

std::vector<std::string> CheckArchiveText(const TDataArchiveManager& archive) {
    std::vector<std::string> problems;
    bool inArchive = false;
    bool inSection = false;
    for (int i = 0; i < archive.Lines.Count(); ++i) {
        const std::string& line = archive.Lines[i];
        const std::string where = "line " + std::to_string(i + 1) + ": ";
        if (line.empty()) continue;
        // Tested before the single bracket, because an archive header also begins with "[" and
        // would otherwise be taken for a section header.
        if (line.size() > 1 && line.compare(0, 2, "[[") == 0) {
            // Five characters is the shortest header with a name, as in "[[A]]"; "[[]]" has four
            // and is reported.
            if (line.size() < 5 || line.compare(line.size() - 2, 2, "]]") != 0)
                problems.push_back(where + "an archive header is \"[[name]]\"");
            // Set for a malformed header as well, so that one bad line does not make every section
            // after it a problem. Leaving the section means that an entry directly below a new
            // archive header is reported.
            inArchive = true;
            inSection = false;
        } else if (line[0] == '[') {
            if (line.size() < 3 || line.back() != ']')
                problems.push_back(where + "a section header is \"[name]\"");
            else if (!inArchive)
                problems.push_back(where + "section before the first archive header");
            // A malformed or misplaced header still opens a section, which keeps the entries under
            // it from being reported too.
            inSection = true;
        } else if (line.find('=') == std::string::npos) {
            problems.push_back(where + "neither a header nor name=value");
        } else if (!inSection) {
            problems.push_back(where + "entry outside a section");
        }
    }
    return problems;
}

bool LoadRuleArchive(TRuleArchiveKind kind, std::string_view folder, std::string_view password,
                     TDataArchiveManager& archive, TDebugLog* log) {
    const TRuleArchiveInfo& info = RuleArchiveInfo(kind);
    const std::string path = WithTrailingBackslash(folder) + std::string(info.FileName);
    // Every failure leaves through here, so false goes together with emptied lines. The log text
    // is built from the path and the reason only; keep the password out of it.
    auto refuse = [&](std::string_view why) {
        archive.Lines.Clear();
        if (log) log->Add("RuleArchives: " + path + " " + std::string(why) + "; no rules loaded");
        return false;
    };
    try {
        if (!SafeFileExists(path)) return refuse("is missing");
        if (!archive.LoadFromFile(path, password)) return refuse("cannot be read");
    } catch (const std::exception&) {
        return refuse("cannot be read");
    }
    // Tested before the form, so that a blank file gets its own reason in the log and is not
    // blamed on the password.
    if (Trim(archive.Lines.Text()).empty()) return refuse("holds no rules");
    // The cipher has no check of its own: a wrong password shows as text of
    // no archive form.
    if (archive.GetArchiveNames()->Count() == 0 || !CheckArchiveText(archive).empty())
        return refuse("does not read as a rule archive (wrong password or damaged file)");
    return true;
}
