#pragma once
// Helpers of the custom fix tests: every value of a key, raw, to tell that a
// fix changed its value only and kept the value's kind.
#include "WinTypes.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qstest {

using TRawValues = std::map<std::string, std::pair<win::DWORD, std::vector<win::BYTE>>>;

// Empty when the key does not open.
TRawValues RawValues(const std::string& key);
// Puts the key's values back to `values` (and drops the others).
void RestoreRawValues(const std::string& key, const TRawValues& values);

} // namespace qstest
