/*
 * Splits a path at the cut NameStart finds; folder and name joined give it back, and the results
 * point into the caller's text.
 */
#include "FileNameParts.h"

namespace {

std::size_t NameStart(std::string_view path) {
    const std::size_t cut = path.find_last_of("\\:");
    return cut == std::string_view::npos ? 0 : cut + 1;
}

} // namespace

std::string_view ExtractFilePath(std::string_view path) {
    return path.substr(0, NameStart(path));
}

std::string_view ExtractFileName(std::string_view path) {
    return path.substr(NameStart(path));
}

std::string_view ExtractFileExt(std::string_view path) {
    // The last of these marks decides: a separator there means a name without a dot.
    const std::size_t dot = path.find_last_of(".\\:");
    if (dot == std::string_view::npos || path[dot] != '.') return {};
    return path.substr(dot);
}
