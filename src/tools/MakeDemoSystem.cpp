// Builds the demo system: a small Wine-style prefix made from the sources in
// data/demo-system, with its registry written through our own saver.
//
//   MakeDemoSystem SOURCE-FOLDER PREFIX-FOLDER
//
// The prefix is made in a sibling folder and renamed into place, so an
// interrupted run never leaves half a system. An existing folder is replaced
// only when it carries the demo marker: nothing else is ever removed.
#include "AnsiCodePage.h"
#include "RegFileImport.h"
#include "Registry.h"
#include "ShellLink.h"
#include "WindowsSystem.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Build runs the whole job: it fills a work folder with the marker, the drives, the listed files,
// the shortcuts and the registry, then puts that folder in the target's place. MakeFiles only
// collects the shortcuts it meets, and MakeLinks writes them once the list is done. The registry
// helpers take no prefix, because they act on the system installed for the process, so
// MakeRegistry has to install it before calling them. Problems travel as exceptions up to main,
// which prints them and returns 1.
constexpr const char* kMarker = ".quillstone-demo";
constexpr const char* kWineLibraries = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows";

// Not derived from std::exception, so main needs a separate handler for it.
struct Failure {
    std::string message;
};

[[noreturn]] void Fail(const std::string& message) {
    throw Failure{message};
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) Fail("cannot read " + file.string());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Creates missing parent folders, so the file list may name a file without listing its folder
// first.
void WriteAll(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) Fail("cannot write " + file.string());
}

// Strips "\r" too: the list is read in binary mode, so a line of a CRLF file still ends in one. A
// blank line gives an empty string.
std::string Trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return std::string(s.substr(b, e - b + 1));
}

// "C:\Program Files\x.exe" -> PREFIX/drive_c/Program Files/x.exe. The demo
// sources are ours, so only drive C: and plain components are accepted.
fs::path HostPathOnDriveC(const fs::path& prefix, const std::string& winPath) {
    if (winPath.size() < 3 || (winPath[0] != 'C' && winPath[0] != 'c') || winPath[1] != ':' ||
        winPath[2] != '\\')
        Fail("not a path on drive C: " + winPath);
    fs::path host = prefix / "drive_c";
    // Starts behind "C:\". For "C:\Tools\a.txt" the first part runs from 3 to 8 ("Tools"), the
    // next starts at 9 and ends with the string. A doubled backslash gives an empty part and is
    // refused, while a single trailing one just ends the loop.
    size_t start = 3;
    while (start < winPath.size()) {
        size_t end = winPath.find('\\', start);
        if (end == std::string::npos) end = winPath.size();
        std::string part = winPath.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") Fail("bad path: " + winPath);
        host /= win::AnsiToUtf8(part);
        start = end + 1;
    }
    return host;
}

// Only backslash plus "n" is an escape and becomes CR LF; other backslashes stay as they are. So
// "C:\new" inside a content text would be broken at the "\n".
std::string Unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += "\r\n";
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A Windows program of Wine's own when Wine is installed: real version
// resources for the tools that read them. Otherwise a small stand-in.
std::string ProgramBytes(const std::string& wineName) {
    fs::path real = fs::path(kWineLibraries) / wineName;
    // With the error code, a missing Wine folder counts as "no such file" instead of throwing.
    std::error_code ec;
    if (fs::is_regular_file(real, ec)) return ReadAll(real);
    return "MZ stand-in for " + wineName + "\r\n";
}

struct LinkToWrite {
    fs::path file;
    std::string target;
};

// A list entry is a path, optionally followed by " | " and content. Without content, a trailing
// backslash makes a folder and anything else an empty file. Content starting with "wine " or "link
// " asks for a program or a shortcut; other content is the file's text.
void MakeFiles(const fs::path& prefix, const fs::path& list, std::vector<LinkToWrite>& links) {
    std::istringstream lines(ReadAll(list));
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        std::string entry = Trim(line);
        if (entry.empty() || entry[0] == '#') continue;
        std::string path = entry, content;
        bool hasContent = false;
        // The first " | " splits the entry, so later ones belong to the content. The entry is
        // already trimmed, so the path before the bar can't be empty and path.back() below is
        // valid.
        if (size_t bar = entry.find(" | "); bar != std::string::npos) {
            path = Trim(entry.substr(0, bar));
            content = entry.substr(bar + 3);
            hasContent = true;
        }
        try {
            if (!hasContent && path.back() == '\\') {
                fs::create_directories(HostPathOnDriveC(prefix, path.substr(0, path.size() - 1)));
                continue;
            }
            fs::path host = HostPathOnDriveC(prefix, path);
            if (content.rfind("wine ", 0) == 0)
                WriteAll(host, ProgramBytes(Trim(content.substr(5))));
            else if (content.rfind("link ", 0) == 0)
                links.push_back({host, Trim(content.substr(5))});
            else
                WriteAll(host, Unescape(content));
        } catch (const Failure& f) {
            // Adds the list's name and line number. Filesystem exceptions aren't caught here and
            // reach main without them.
            Fail(list.string() + ":" + std::to_string(number) + ": " + f.message);
        }
    }
}

void MakeDrives(const fs::path& prefix) {
    fs::create_directories(prefix / "dosdevices");
    fs::create_directories(prefix / "drive_c");
    // Relative on purpose: an absolute link would still name the work folder after Build renames
    // it.
    fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
    fs::create_directory_symlink("/", prefix / "dosdevices" / "z:");
}

void Check(win::LONG code, const std::string& what) {
    if (code != win::ERROR_SUCCESS) Fail(what + " failed with code " + std::to_string(code));
}

// HKLM\System\CurrentControlSet is a link to ControlSet001, as on Windows.
void MakeControlSetLink() {
    win::HKEY link = 0;
    Check(win::RegCreateKeyEx(win::HKEY_LOCAL_MACHINE, "System\\CurrentControlSet",
                              win::REG_OPTION_CREATE_LINK, win::KEY_ALL_ACCESS, &link),
          "creating CurrentControlSet");
    std::u16string target = u"\\Registry\\Machine\\System\\ControlSet001";
    std::vector<win::BYTE> bytes;
    for (char16_t c : target) {
        // UTF-16 with the low byte first: "R" (0x0052) is stored as 52 00. No terminating null is
        // added.
        bytes.push_back(static_cast<win::BYTE>(c & 0xFF));
        bytes.push_back(static_cast<win::BYTE>(c >> 8));
    }
    Check(win::RegSetValueRaw(link, "SymbolicLinkValue", win::REG_LINK, bytes),
          "linking CurrentControlSet");
    win::RegCloseKey(link);
}

// A single line that can't be applied stops the build, and the message lists every such line with
// its reason.
void Import(const fs::path& file) {
    win::TRegImportResult result = win::ImportRegFile(file);
    if (!result.FileRead) Fail("cannot import " + file.string());
    if (!result.Problems.empty()) {
        std::string text = file.string() + ": " + std::to_string(result.Problems.size()) +
                           " lines were not applied";
        for (const auto& p : result.Problems)
            text += "\n  line " + std::to_string(p.Line) + ": " + p.Reason;
        Fail(text);
    }
}

void MakeRegistry(const fs::path& prefix, const fs::path& sources) {
    auto system = win::TWindowsSystem::Open(prefix);
    if (!system) Fail("cannot open the new prefix " + prefix.string());
    if (!system->RegistryStatus().empty()) Fail(system->RegistryStatus());
    win::InstallSystem(std::move(system));
    // Made before the imports, so the link already exists when their keys are written.
    MakeControlSetLink();
    Import(sources / "machine.reg");
    Import(sources / "user.reg");
    win::CurrentSystem()->Flush();
    // Takes the flushed system out before Build renames the folder it was opened on.
    win::InstallSystem(nullptr);
}

void MakeLinks(const std::vector<LinkToWrite>& links) {
    for (const LinkToWrite& l : links) {
        win::TShellLink link;
        link.LocalPath = win::AnsiToUtf16(l.target);
        size_t slash = l.target.rfind('\\');
        // The target's folder: "C:\Tools\a.exe" gives "C:\Tools".
        link.WorkingDirectory = win::AnsiToUtf16(l.target.substr(0, slash));
        fs::create_directories(l.file.parent_path());
        Check(win::SaveShellLinkFile(l.file, link), "writing " + l.file.string());
    }
}

// Only an earlier demo system or an empty folder may be replaced.
void CheckReplaceable(const fs::path& folder) {
    std::error_code ec;
    if (!fs::exists(folder, ec) || fs::exists(folder / kMarker, ec)) return;
    if (fs::is_directory(folder, ec) && fs::is_empty(folder, ec)) return;
    Fail(folder.string() + " exists and is not a demo system: left as it is");
}

void Build(const fs::path& sources, const fs::path& target) {
    CheckReplaceable(target);
    fs::path work = target;
    // Appends to the name itself: "demo" becomes "demo.new" beside it, which keeps the final
    // rename within one parent folder.
    work += ".new";
    CheckReplaceable(work);
    fs::remove_all(work);
    fs::create_directories(work);
    // Written before anything else, so that CheckReplaceable accepts the leftovers of an
    // interrupted run next time.
    WriteAll(work / kMarker, "made by MakeDemoSystem\n");

    MakeDrives(work);
    std::vector<LinkToWrite> links;
    MakeFiles(work, sources / "files.txt", links);
    MakeLinks(links);
    MakeRegistry(work, sources);

    // Reached only when every step succeeded, so a failed build leaves the earlier system in
    // place. The old folder must go first, since a rename can't replace a folder that has
    // contents.
    fs::remove_all(target);
    fs::rename(work, target);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: MakeDemoSystem SOURCE-FOLDER PREFIX-FOLDER\n");
        return 2;
    }
    try {
        Build(argv[1], argv[2]);
    } catch (const Failure& f) {
        std::fprintf(stderr, "MakeDemoSystem: %s\n", f.message.c_str());
        return 1;
    } catch (const std::exception& e) {
        // Catches what the standard library throws, such as filesystem errors from the calls made
        // without an error code.
        std::fprintf(stderr, "MakeDemoSystem: %s\n", e.what());
        return 1;
    }
    std::printf("Demo system ready: %s\n", argv[2]);
    return 0;
}
