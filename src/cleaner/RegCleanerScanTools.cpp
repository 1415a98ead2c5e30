#include "RegCleanerScanTools.h"

#include "AnsiText.h"
#include "RegCleaner5x.h"
#include "StringToolsUnit.h"

#include <vector>

bool OpenScanKey(TFastRegistry& reg, std::string_view key) {
    std::string_view path = TrimView(key);
    if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    // An open key would make the path relative to it.
    reg.CloseKey();
    return !path.empty() && reg.OpenKeyReadOnly(path);
}

TStringList ScanSubKeyNames(std::string_view key) {
    TStringList names;
    TFastRegistry reg;
    if (OpenScanKey(reg, key)) reg.GetKeyNames(names);
    return names;
}

std::string ReadStringValue(TFastRegistry& reg, std::string_view name) {
    const TRegistryDataKind kind = reg.GetDataType(name);
    if (kind != TRegistryDataKind::rdString && kind != TRegistryDataKind::rdExpandString) return {};
    try {
        return reg.ReadString(name);
    } catch (const ERegistryException&) {
        return {};
    }
}

bool KeyTreeIsEmpty(TRegCleaner& scanner, std::string_view key) {
    // Iterative: a deep tree costs no stack.
    std::vector<std::string> pending{WithoutTrailingBackslash(TrimView(key))};
    while (!pending.empty()) {
        if (scanner.Aborted()) return false;
        const std::string path = std::move(pending.back());
        pending.pop_back();
        TFastRegistry reg;
        if (!OpenScanKey(reg, path)) return false;
        TStringList values;
        reg.GetValueNames(values);
        for (const std::string& name : values)
            if (!name.empty() || !TrimView(reg.ReadAsText("")).empty()) return false;
        TStringList names;
        reg.GetKeyNames(names);
        for (const std::string& name : names)
            pending.push_back(path + "\\" + name);
    }
    return true;
}

bool StartsWithText(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && TextEquals(text.substr(0, start.size()), start);
}

bool ContainsText(std::string_view text, std::string_view sub) {
    return FindSubText(sub, text, 1, 0) > 0;
}

std::string_view LastKeyComponent(std::string_view key) {
    if (!key.empty() && key.back() == '\\') key.remove_suffix(1);
    const std::size_t slash = key.rfind('\\');
    return slash == std::string_view::npos ? key : key.substr(slash + 1);
}
