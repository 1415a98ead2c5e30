/*
 * Keeps keys and values at equal indexes in two lists that are searched from the front; Lookup and
 * Store both lower-case the key first.
 */
#include "FunctionCacherUnit.h"

#include "AnsiCase.h"
#include "StringToolsUnit.h"

int TFunctionCacher::IndexOfKey(std::string_view key) const {
    for (int i = 0; i < keys_.Count(); ++i)
        if (TextEquals(keys_[i], key)) return i;
    return -1;
}

bool TFunctionCacher::Lookup(std::string_view key, std::string& value) const {
    const int i = IndexOfKey(win::AnsiLowerCase(key));
    value = i < 0 ? std::string() : values_[i];
    return i >= 0;
}

void TFunctionCacher::Store(std::string_view key, std::string_view value) {
    const std::string lower = win::AnsiLowerCase(key);
    const int i = IndexOfKey(lower);
    if (i >= 0) {
        // Replacing in place keeps the two lists parallel; adding would leave the old value first
        // in the search.
        values_.Put(i, std::string(value));
        return;
    }
    keys_.Add(lower);
    values_.Add(std::string(value));
}
