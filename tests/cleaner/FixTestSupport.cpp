/*
 * Reads the values of a registry key as raw type and bytes, and puts a key back to such a
 * snapshot. Restoring takes a second snapshot to learn which names are there now.
 */
#include "FixTestSupport.h"

#include "FastRegistry.h"
#include "Registry.h"
#include "StringList.h"

namespace qstest {

TRawValues RawValues(const std::string& key) {
    TRawValues values;
    TFastRegistry reg;
    if (!reg.OpenKeyReadOnly(key)) return values;
    TStringList names;
    reg.GetValueNames(names);
    for (int i = 0; i < names.Count(); ++i) {
        win::DWORD type = 0;
        std::vector<win::BYTE> bytes;
        win::RegQueryValueRaw(reg.CurrentKey(), names.Get(i), &type, &bytes);
        values[names.Get(i)] = {type, bytes};
    }
    return values;
}

void RestoreRawValues(const std::string& key, const TRawValues& values) {
    TFastRegistry reg;
    if (!reg.OpenKey(key, false)) return;
    // RawValues returns its own map, so deleting inside the loop does not disturb an enumeration
    // of the key.
    for (const auto& [name, value] : RawValues(key))
        if (!values.count(name)) win::RegDeleteValue(reg.CurrentKey(), name);
    for (const auto& [name, value] : values)
        win::RegSetValueRaw(reg.CurrentKey(), name, value.first, value.second);
}

} // namespace qstest
