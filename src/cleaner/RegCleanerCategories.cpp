#include "RegCleanerCategories.h"

#include "HistoryScans.h"
#include "SoftwareTraceScans.h"

#include <array>

namespace {

// The category scans enter here, one line each:
//   {.CategoryId = 2, .Run = &ScanUninstallEntries},
constexpr std::array kCategoryScans{
    TCategoryScan{.CategoryId = 6, .Run = &ScanObsoleteSoftware},
    TCategoryScan{.CategoryId = 7, .Run = &ScanSoftwareTraces},
    TCategoryScan{.CategoryId = 12, .Run = &ScanMruAndHistory},
    TCategoryScan{.CategoryId = 15, .Run = &ScanMruShallow},
};

} // namespace

std::span<const TCategoryScan> CategoryScans() {
    return kCategoryScans;
}

const TCategoryScan* FindCategoryScan(std::span<const TCategoryScan> table, std::int32_t id) {
    for (const TCategoryScan& scan : table)
        if (scan.CategoryId == id && scan.Run) return &scan;
    return nullptr;
}
