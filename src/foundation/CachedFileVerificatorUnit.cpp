/*
 * Reduces a text to its path, rejects malformed drive paths, and asks the attribute probe only
 * when the answer map has no entry for the result. The probe is passed in at construction, so the
 * same logic runs over any source of attributes. Found and not found are both remembered, and
 * neither is refreshed later.
 */
#include "CachedFileVerificatorUnit.h"

#include "AnsiText.h"
#include "FileApi.h"

bool TCachedFileVerificator::TPathLess::operator()(const std::string& a,
                                                   const std::string& b) const {
    return CompareText(a, b) < 0;
}

TCachedFileVerificator::TCachedFileVerificator()
    : TCachedFileVerificator([](std::string_view path) { return win::GetFileAttributes(path); }) {}

TCachedFileVerificator::TCachedFileVerificator(TAttributeProbe probe) : probe_(std::move(probe)) {}

std::string TCachedFileVerificator::CleanPath(std::string_view text) {
    std::string path(text);
    // The search resumes at the same position after each removal, so a run of three or more
    // backslashes also shrinks to one.
    for (std::size_t at = path.find("\\\\"); at != std::string::npos; at = path.find("\\\\", at))
        path.erase(at, 1);
    for (const char stop : {'?', '*', '"', '/', '<', '>', '|'}) {
        const std::size_t at = path.find(stop);
        if (at != std::string::npos) path.resize(at);
    }
    // Searching from the third character spares the colon of the drive: "C:\a.exe:x" becomes
    // "C:\a.exe".
    for (const std::string_view stop : {std::string_view(":\\"), std::string_view(":")}) {
        const std::size_t at = path.size() > 2 ? path.find(stop, 2) : std::string::npos;
        if (at != std::string::npos) path.resize(at);
    }
    return path;
}

bool TCachedFileVerificator::IsWellFormedPath(std::string_view text, bool controlCheck) {
    if (text.size() < 3) return false;
    // The explicit length of 10 keeps the final NUL in the set; a view made from the bare literal
    // would end before it.
    if (text.find_first_of(std::string_view("*?<>|/\"\n\r\0", 10)) != std::string_view::npos ||
        text.find("\\\\") != std::string_view::npos)
        return false;
    if (text.find(":\\") != 1) return false;
    const char drive = AsciiLowerChar(text[0]);
    if (drive < 'a' || drive > 'z') return false;
    if (text.find(':', 2) != std::string_view::npos) return false;
    if (controlCheck)
        for (const char c : text)
            if (static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

bool TCachedFileVerificator::Exists(const std::string& path) const {
    return probe_(path) != win::INVALID_FILE_ATTRIBUTES;
}

// Used for the guessed extensions, where a folder named "tool.exe" must not count as the program.
bool TCachedFileVerificator::FileExists(const std::string& path) const {
    const win::DWORD attributes = probe_(path);
    return attributes != win::INVALID_FILE_ATTRIBUTES &&
           (attributes & win::FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool TCachedFileVerificator::PathExists(std::string_view path) {
    const std::string p = Trim(CleanPath(path));
    // Only text with ":\" after its first character is held to the drive path rules; other forms
    // go on to the probe.
    if (p.size() > 2 && p.compare(1, 2, ":\\") == 0 && !IsWellFormedPath(p, true)) return false;
    if (const auto known = answers_.find(p); known != answers_.end()) return known->second;

    bool exists = Exists(p);
    if (!exists) {
        const std::size_t dot = p.rfind('.');
        const std::size_t separator = p.find_last_of("\\:");
        // A dot counts only behind the last separator: in "C:\v1.2\tool" it belongs to the folder,
        // so the extensions are still tried.
        const bool hasExtension =
            dot != std::string::npos && (separator == std::string::npos || dot > separator);
        if (!hasExtension)
            for (const char* extension : {".exe", ".dll", ".ocx", ".drv", ".sys"})
                if ((exists = FileExists(p + extension))) break;
    }
    // The answer is stored under the path as asked, without the extension that matched.
    answers_.emplace(p, exists);
    return exists;
}
