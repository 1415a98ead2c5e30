#pragma once
// The longest piece of text that a good share of a list of names have in
// common: the product part of numbered key or folder names ("Foo-1", "Foo-2").
#include "StringList.h"

#include <string>
#include <string_view>

// The longest common substring of a and b, in lower case; of several equally
// long ones the first in the shorter text. Empty when they share nothing.
std::string LongestCommonPiece(std::string_view a, std::string_view b);

// The longest piece of two or more characters that some pair of names share
// and that at least half (rounded down) of all names contain, trimmed and
// without a final "-"; empty when there is none.
std::string FindGroupName(const TStringList& names);
