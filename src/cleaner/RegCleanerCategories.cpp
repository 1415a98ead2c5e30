#include "RegCleanerCategories.h"

#include "HistoryScans.h"
#include "SoftwareTraceScans.h"

namespace {

// The category scans enter here, one line each.
constexpr TCategoryScan kCategoryScans[] = {
    {.CategoryId = 6, .Run = &ScanObsoleteSoftware},
    {.CategoryId = 7, .Run = &ScanSoftwareTraces},
    {.CategoryId = 12, .Run = &ScanMruAndHistory},
    {.CategoryId = 15, .Run = &ScanMruShallow},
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
