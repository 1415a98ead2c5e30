#pragma once
// Registry key and value names: matching without case as Wine matches them,
// the orders Windows lists them in and Wine writes them in, and key paths
// split into names. Pure functions, safe from any thread.
#include <string_view>
#include <vector>

namespace win {

// Key and value names are the same when they match folded to lower case, as
// Wine matches them. Subkeys list in the order Windows keeps them, by their
// names in upper case; hive files are written in Wine's order, folded to
// lower case ("_" before the letters).
char16_t RegFoldCase(char16_t c);
int RegCompareNames(std::u16string_view a, std::u16string_view b);
int RegCompareNamesAsWine(std::u16string_view a, std::u16string_view b);
bool RegSameName(std::u16string_view a, std::u16string_view b);
// Appends the components of a key path split at "\" to `parts`; empty
// components (doubled, leading or trailing "\") are dropped.
void SplitKeyPath(std::u16string_view path, std::vector<std::u16string_view>& parts);

} // namespace win
