/*
 * Turns a shortcut file into the target, folders and other texts it records, giving false instead
 * of raising. The Windows path is checked first, then mapped to a host path through the current
 * drive map, and the link is parsed from there. The target is sought in steps: the link's own
 * target path, with environment variables expanded when no other absolute form is recorded, then
 * the relative path joined to the link's folder.
 */
#include "ShortcutReaderUnit.h"

#include "AnsiCodePage.h"
#include "AnsiText.h"
#include "DriveMap.h"
#include "Environment.h"
#include "FileToolsUnit.h"
#include "ShellLink.h"

#include <vector>

namespace {

// The shell hands each text out in a buffer of 260 characters.
constexpr std::size_t kMaxPath = 260;

// Cuts at the first NUL or after 259 characters, whichever comes first; without a NUL, find gives
// npos and the length limit wins.
std::string FieldText(std::u16string_view text) {
    text = text.substr(0, std::min(text.find(u'\0'), kMaxPath - 1));
    return win::Utf16ToAnsi(text);
}

// A link with neither item IDs nor link info names its target only relative
// to its own folder; the shell takes it from there. "." and ".." are folded,
// ".." climbing at most to the root.
std::string FromLinkFolder(std::string_view linkPath, const std::string& relative) {
    // An absolute path stands for itself.
    if ((relative.size() >= 2 && relative[1] == ':') || relative.starts_with("\\\\"))
        return relative;
    std::string folder(linkPath.substr(0, linkPath.find_last_of('\\')));
    std::vector<std::string> parts;
    std::string part;
    // The backslash added at the end makes the loop store the last part too. With the link in
    // "C:\Links", "..\App\a.exe" drops "Links" and gives "C:\App\a.exe".
    for (char c : folder + "\\" + relative + "\\") {
        if (c != '\\' && c != '/') {
            part += c;
            continue;
        }
        if (part == "..") {
            if (parts.size() > 1) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    }
    std::string path;
    for (const std::string& p : parts)
        path += (path.empty() ? "" : "\\") + p;
    // A drive left alone needs its backslash back: "C:" becomes "C:\".
    return parts.size() == 1 ? path + "\\" : path;
}

} // namespace

bool ReadShortcut(std::string_view path, TShortcutInfo& info) {
    info.Target.clear();
    info.WorkingFolder.clear();
    info.IconPath.clear();
    try {
        if (!SafeFileExists(path)) return false;
        const std::string lower = LowerCase(path);
        if (lower.find(".lnk") == std::string::npos && lower.find(".pif") == std::string::npos)
            return false;
        if (win::AnsiToUtf16(path).size() >= kMaxPath) return false;
        const win::DriveMap* drives = win::CurrentDriveMap();
        if (!drives) return false;
        const auto host = drives->ToHostPath(path);
        if (!host) return false;
        const auto link = win::ReadShellLinkFile(*host);
        if (!link) return false;
        std::string target = FieldText(link->TargetPath(true));
        // Only the environment-variable form: the shell expands it.
        if (link->IdListPath.empty() && link->LocalPath.empty() && link->NetworkPath.empty() &&
            !target.empty()) {
            std::string expanded;
            // When the expansion fails or is empty, the unexpanded text stays the target.
            if (win::ExpandEnvironmentStrings(target, expanded) && !expanded.empty())
                target = FieldText(win::AnsiToUtf16(expanded));
        }
        if (target.empty() && !link->RelativePath.empty())
            target =
                FieldText(win::AnsiToUtf16(FromLinkFolder(path, FieldText(link->RelativePath))));
        if (target.empty()) return false;
        info.Target = Trim(target);
        info.WorkingFolder = FieldText(link->WorkingDirectory);
        info.Arguments = FieldText(link->Arguments);
        info.Description = FieldText(link->Description);
        info.IconPath = FieldText(link->IconLocation);
        info.IconIndex = link->IconIndex;
        // Trim can empty a target made of blanks only, so it is tested once more.
        return !info.Target.empty();
    } catch (...) {
        // The exception may come after Target was set, and false must go with an empty Target.
        info.Target.clear();
        return false;
    }
}
