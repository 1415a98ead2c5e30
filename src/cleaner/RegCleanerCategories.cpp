#include "RegCleanerCategories.h"

#include "HistoryScans.h"
#include "RegCleanerComScan.h"
#include "RegCleanerFileTypeScans.h"
#include "RegCleanerRegistrationScans.h"
#include "RegCrawler.h"
#include "SoftwareTraceScans.h"

namespace {

// The category scans enter here, one line each.
constexpr TCategoryScan kCategoryScans[] = {
    {.CategoryId = 2, .Run = &ScanUninstallEntries},
    {.CategoryId = 3, .Run = &ScanFileExtensions, .MergesAllPairs = true},
    {.CategoryId = 4, .Run = &ScanFonts},
    {.CategoryId = 5, .Run = &ScanMenuOrder},
    {.CategoryId = 6, .Run = &ScanObsoleteSoftware},
    {.CategoryId = 7, .Run = &ScanSoftwareTraces},
    {.CategoryId = 8, .Run = &ScanHelpFiles},
    {.CategoryId = 9, .Run = &ScanAppPaths},
    {.CategoryId = 10, .Run = &ScanOpenWith},
    {.CategoryId = 11, .Run = &ScanSharedComponents},
    {.CategoryId = 12, .Run = &ScanMruAndHistory},
    {.CategoryId = 13, .Run = &ScanComRegistrations},
    {.CategoryId = 15, .Run = &ScanMruShallow},
    {.CategoryId = 100, .Run = &ScanMachineHive},
    {.CategoryId = 101, .Run = &ScanCurrentUserHive, .UsesUserHive = true},
    {.CategoryId = 102, .Run = &ScanCurrentConfigHive},
    {.CategoryId = 103, .Run = &ScanUsersHive, .UsesUserHive = true, .SkipsCurrentUserHive = true},
    {.CategoryId = -1, .Run = &ScanStartKey},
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
