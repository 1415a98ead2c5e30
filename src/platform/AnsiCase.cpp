/*
 * Folds and compares whole 8-bit texts through the fixed case tables, one byte to one byte, so a
 * folded text keeps its length.
 */
#include "AnsiCase.h"

namespace win {

std::string AnsiUpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = AnsiUpperChar(c);
    return out;
}

std::string AnsiLowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = AnsiLowerChar(c);
    return out;
}

bool AnsiSameText(std::string_view a, std::string_view b) {
    // One byte folds to one byte, so texts of different lengths cannot match.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (kAnsiCase.upper[static_cast<unsigned char>(a[i])] !=
            kAnsiCase.upper[static_cast<unsigned char>(b[i])])
            return false;
    return true;
}

} // namespace win
