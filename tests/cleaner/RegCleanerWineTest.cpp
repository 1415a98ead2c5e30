#include "RegCleaner5x.h"

#include "OpenedSystem.h"
#include "ScanTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

const TCategoryScan kCategories[] = {
    {.CategoryId = 1, .Run = &qstest::ScanPathValues},
    {.CategoryId = 2, .Run = &qstest::ScanMissingFiles, .UsesUserHive = true},
};

// Many scanner threads at once on a prefix that Wine made: each finds the
// groups it finds alone.
TEST(RegCleanerWineTest, ManyScannerThreadsTogetherFindWhatEachFindsAlone) {
    QS_REQUIRE_WINE_PREFIX();
    qstest::OpenedSystem system;
    system.Open(qstest::WinePrefix(), win::OpenOptions{.readOnly = true});
    std::vector<TScanOptions> scans;
    for (int category : {1, 2})
        for (const char* root :
             {"HKEY_LOCAL_MACHINE\\Software\\Classes", "HKEY_LOCAL_MACHINE\\Software\\Microsoft",
              "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services",
              "HKEY_CURRENT_USER\\Software", "HKEY_CLASSES_ROOT\\CLSID",
              "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node"}) {
            TScanOptions options;
            options.CategoryId = category;
            options.StartKey = root;
            options.IsNT5OrLater = false;
            scans.push_back(options);
        }
    std::size_t groups = 0;
    EXPECT_TRUE(qstest::SameGroupsTogetherAsOneByOne(scans, kCategories, &groups));
    RecordProperty("groups", static_cast<int>(groups));
    EXPECT_GT(groups, 20u); // a fresh prefix holds paths enough to make this count
}

} // namespace
