#include "RegCleanerCategories.h"

#include <array>

namespace {

// The category scans enter here, one line each:
//   {.CategoryId = 2, .Run = &ScanUninstallEntries},
constexpr std::array<TCategoryScan, 0> kCategoryScans{};

} // namespace

std::span<const TCategoryScan> CategoryScans() {
    return kCategoryScans;
}

const TCategoryScan* FindCategoryScan(std::span<const TCategoryScan> table, std::int32_t id) {
    for (const TCategoryScan& scan : table)
        if (scan.CategoryId == id && scan.Run) return &scan;
    return nullptr;
}
