/*
 * Reads version strings through a temporary link to a parsed resource. LoadFromFile parses the
 * file once and points loaded_ at the result; each GetVersionString call then takes the
 * translation and looks up one item in it. Windows paths are turned into host paths through the
 * current drive map, and without such a map nothing is found.
 */
#include "AppVerInfo.h"

#include "AnsiCodePage.h"
#include "DriveMap.h"

#include <filesystem>

using namespace win;

namespace {

// The version resource of a file named by its Windows path.
std::optional<TVersionInfo> ReadVersionResource(std::string_view fileName) {
    const DriveMap* drives = CurrentDriveMap();
    if (fileName.empty() || !drives) return std::nullopt;
    TResolvedPath resolved;
    // Resolving can succeed for a path that does not exist, so both results are checked.
    if (drives->Resolve(fileName, resolved) != ERROR_SUCCESS || !resolved.Exists)
        return std::nullopt;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(resolved.Host, ec)) return std::nullopt;
    try {
        return ReadFileVersionInfo(resolved.Host);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string OwnExecutable() {
    const DriveMap* drives = CurrentDriveMap();
    std::error_code ec;
    // On Linux this link names the running program's file. If it cannot be read, or has no Windows
    // path, the name stays empty and the constructor finds no translation.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!drives || ec) return {};
    return drives->ToWindowsPath(self).value_or("");
}

} // namespace

TAppVerInfo::TAppVerInfo() : fileName_(OwnExecutable()) {
    ReadTranslation();
}

void TAppVerInfo::TakeTranslation(const TVersionInfo& info) {
    if (!info.Translations.empty())
        translation_ = Utf16ToAnsi(TranslationKey(info.Translations[0]));
}

void TAppVerInfo::ReadTranslation() {
    // While a file is being loaded its resource is at hand already.
    if (loaded_) {
        TakeTranslation(*loaded_);
        return;
    }
    if (auto info = ReadVersionResource(fileName_)) TakeTranslation(*info);
}

std::string TAppVerInfo::GetVersionString(std::string_view itemName) {
    // Runs before the loaded_ test, so a call outside LoadFromFile still reads the current file
    // for its translation, although it returns an empty text.
    ReadTranslation();
    if (!loaded_) return {};
    const std::u16string* value =
        loaded_->FindString(AnsiToUtf16(translation_), AnsiToUtf16(itemName));
    if (!value || value->empty()) return {};
    // Cuts at the first NUL, so "1.2" followed by a NUL and padding gives "1.2". Without a NUL,
    // find returns npos and the whole value is kept.
    return Utf16ToAnsi(std::u16string_view(*value).substr(0, value->find(u'\0')));
}

void TAppVerInfo::LoadFromFile(std::string_view fileName) {
    // Copied before the strings are cleared, so fileName may be a view of one of them.
    fileName_ = std::string(fileName);
    for (std::string* s : {&companyName_, &fileDescription_, &fileVersion_, &legalCopyright_,
                           &originalFilename_, &comments_})
        s->clear();
    const std::optional<TVersionInfo> info = ReadVersionResource(fileName_);
    if (!info) return;
    // Points into the local info, so it must be null again before this method returns. The handler
    // below swallows a failed conversion so that the reset is reached; strings read before the
    // failure are kept and the later ones stay empty.
    loaded_ = &*info;
    try {
        companyName_ = GetVersionString("CompanyName");
        fileDescription_ = GetVersionString("FileDescription");
        fileVersion_ = GetVersionString("FileVersion");
        legalCopyright_ = GetVersionString("LegalCopyright");
        originalFilename_ = GetVersionString("OriginalFilename");
        comments_ = GetVersionString("Comments");
    } catch (const std::exception&) {
    }
    loaded_ = nullptr;
}
