#pragma once
// Whether a path exists as a file or folder, remembered for the object's
// lifetime so that a scan meeting the same path many times asks the file
// system once. Paths differing only in ASCII letter case share one answer.
// One thread at a time.
#include "WinTypes.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>

class TCachedFileVerificator {
  public:
    // The attributes of a Windows path, INVALID_FILE_ATTRIBUTES when it does
    // not exist. By default win::GetFileAttributes on the opened system.
    using TAttributeProbe = std::function<win::DWORD(std::string_view path)>;

    TCachedFileVerificator();
    explicit TCachedFileVerificator(TAttributeProbe probe);

    // The path part of the text (trimmed) as a file or folder; without an
    // extension also with ".exe", ".dll", ".ocx", ".drv" or ".sys". A
    // malformed drive path is false at once and not remembered.
    bool PathExists(std::string_view path);

    // Double backslashes collapsed, then cut before "?", "*", the double
    // quote, "/", "<", ">", "|" and before a ":\" or ":" from the third
    // character on.
    static std::string CleanPath(std::string_view text);
    // A drive path "X:\..." without wildcard, quote, slash, double
    // backslash, line break, NUL or further ":"; with controlCheck no
    // control character at all.
    static bool IsWellFormedPath(std::string_view text, bool controlCheck);

    int CachedCount() const { return static_cast<int>(answers_.size()); }

  private:
    struct TPathLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    bool Exists(const std::string& path) const;
    bool FileExists(const std::string& path) const;

    TAttributeProbe probe_;
    std::map<std::string, bool, TPathLess> answers_;
};
