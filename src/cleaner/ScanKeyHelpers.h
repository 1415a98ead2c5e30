#pragma once
// Small tests that the category scans share: case-insensitive text tests
// through the program's upper-case table, and keys opened read-only by a
// path that may end in "\". Any thread.
#include "AnsiText.h"
#include "FastRegistry.h"
#include "StringToolsUnit.h"

#include <string_view>

inline bool ContainsText(std::string_view text, std::string_view sub) {
    return FindSubText(sub, text, 1, 0) > 0;
}

inline bool StartsWithText(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && TextEquals(text.substr(0, start.size()), start);
}

inline bool OpenScanKey(TFastRegistry& reg, std::string_view key) {
    std::string_view path = TrimView(key);
    if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    return !path.empty() && reg.OpenKeyReadOnly(path);
}

inline bool ScanKeyOpens(std::string_view key) {
    TFastRegistry reg;
    return OpenScanKey(reg, key);
}
