/*
 * Bundles the small registry reads the category scans share. Each read opens its own TFastRegistry
 * through OpenScanKey, and a key that does not open gives an empty or false answer rather than an
 * error.
 */
#include "RegCleanerScanTools.h"

#include "AnsiText.h"
#include "RegCleaner5x.h"

TStringList ScanSubKeyNames(std::string_view key) {
    TStringList names;
    TFastRegistry reg;
    if (OpenScanKey(reg, key)) reg.GetKeyNames(names);
    return names;
}

std::string ReadStringValue(TFastRegistry& reg, std::string_view name) {
    const TRegistryDataKind kind = reg.GetDataType(name);
    // The kind is tested first, so a number or binary value counts as absent; the catch covers a
    // read that still fails.
    if (kind != TRegistryDataKind::rdString && kind != TRegistryDataKind::rdExpandString) return {};
    try {
        return reg.ReadString(name);
    } catch (const ERegistryException&) {
        return {};
    }
}

bool KeyTreeIsEmpty(TRegCleaner& scanner, std::string_view key) {
    TFastRegistry start;
    if (!OpenScanKey(start, key)) return false;
    bool empty = true;
    WalkScanKeys(key, [&](TFastRegistry& reg, const std::string&) {
        TStringList values;
        reg.GetValueNames(values);
        for (const std::string& name : values)
            if (!name.empty() || !TrimView(reg.ReadAsText("")).empty()) empty = false;
        // An aborted walk has not seen the whole tree, so it must not answer "empty".
        if (scanner.Aborted()) empty = false;
        return empty;
    });
    return empty;
}

std::string_view LastKeyComponent(std::string_view key) {
    if (!key.empty() && key.back() == '\\') key.remove_suffix(1);
    const std::size_t slash = key.rfind('\\');
    return slash == std::string_view::npos ? key : key.substr(slash + 1);
}
