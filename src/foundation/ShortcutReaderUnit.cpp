#include "ShortcutReaderUnit.h"

#include "AnsiCodePage.h"
#include "AnsiText.h"
#include "DriveMap.h"
#include "FileToolsUnit.h"
#include "ShellLink.h"

namespace {

// The shell hands each text out in a buffer of 260 characters.
constexpr std::size_t kMaxPath = 260;

std::string FieldText(std::u16string_view text) {
    text = text.substr(0, std::min(text.find(u'\0'), kMaxPath - 1));
    return win::Utf16ToAnsi(text);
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
        const std::string target = FieldText(link->TargetPath(true));
        if (target.empty()) return false;
        info.Target = Trim(target);
        info.WorkingFolder = FieldText(link->WorkingDirectory);
        info.Arguments = FieldText(link->Arguments);
        info.Description = FieldText(link->Description);
        info.IconPath = FieldText(link->IconLocation);
        info.IconIndex = link->IconIndex;
        return !info.Target.empty();
    } catch (...) {
        info.Target.clear();
        return false;
    }
}
