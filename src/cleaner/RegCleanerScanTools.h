#pragma once
// Small registry reads shared by the category scans: subkey names, texts
// read so that a value of another kind counts as absent (never raising),
// and the emptiness test of a key tree. Keys are opened as OpenScanKey does.
// Any thread; one TFastRegistry per call.
#include "FastRegistry.h"
#include "StringList.h"

#include <string>
#include <string_view>

class TRegCleaner;

// The subkey names of a key; empty when it does not open.
TStringList ScanSubKeyNames(std::string_view key);
// The text of a string or expandable-string value; empty when the value is
// absent or of another kind.
std::string ReadStringValue(TFastRegistry& reg, std::string_view name);
// The key opens and neither it nor any key below it holds a value other
// than an empty default value. False once the scan is aborted.
bool KeyTreeIsEmpty(TRegCleaner& scanner, std::string_view key);
// The last component of a key path, a trailing "\" ignored.
std::string_view LastKeyComponent(std::string_view key);
