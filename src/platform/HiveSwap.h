#pragma once
// Hive swaps: RegReplaceKey records one (the new file staged beside the hive),
// and the next open of the prefix carries it out before any hive is loaded.
// Called by the store while it opens, or under its checks; not for many
// threads at once on one prefix.
#include "WinTypes.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace win {

// Stages `newFile` (whose bytes, already checked to parse, are `text`)
// beside `hiveFile` and records the swap, `oldFile` to keep the current one.
LONG RecordHiveSwap(const std::filesystem::path& prefix, const std::filesystem::path& hiveFile,
                    const std::filesystem::path& newFile, const std::filesystem::path& oldFile,
                    std::string_view text);

// Carries out the recorded swaps; "" or what was not carried out, and why.
std::string CarryOutHiveSwaps(const std::filesystem::path& prefix);

} // namespace win
