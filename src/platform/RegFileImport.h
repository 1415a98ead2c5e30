#pragma once
// Imports a ".reg" file into the registry of the opened system, as the
// registry editor's silent import does, but synchronously and with a report
// of every line that could not be applied.
#include "RegFileParser.h"
#include "Registry.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace win {

struct TRegImportResult {
    bool FileRead = false;                 // the file could be read and has a known header
    int Applied = 0;                       // key lines, values and deletions that took effect
    std::vector<TRegFileProblem> Problems; // in line order

    bool Ok() const { return FileRead && Problems.empty(); }
};

// Applies the changes of one file's bytes over the win:: registry functions.
TRegImportResult ImportRegText(std::string_view bytes);
// `file` is a host path.
TRegImportResult ImportRegFile(const std::filesystem::path& file);

} // namespace win
