// The category scans on a prefix that Wine made: each finding is one that a
// person would agree with, listed here with why.
#include "CategoryScanSupport.h"

#include "OpenedSystem.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Findings of a fresh prefix that are real problems.
const std::vector<std::string> kExplained = {
    // Wine registers DirectMusic's General MIDI collection where Windows
    // keeps it, but does not ship the file: the reference names a missing file.
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\DirectMusic|GMFilePath",
};

TEST(RegCleanerScansWineTest, AFreshPrefixGivesNoFalseAlarms) {
    QS_REQUIRE_WINE_PREFIX();
    qstest::OpenedSystem system;
    system.Open(qstest::WinePrefix(), win::OpenOptions{.readOnly = true});
    for (const bool normal : {true, false})
        for (const std::int32_t category : {2, 3, 4, 5, 8, 9, 10, 11, 13, 100, 101, 102, 103}) {
            SCOPED_TRACE(std::to_string(category) + (normal ? " normal" : " reference"));
            TScanOptions options = qstest::CategoryOptions(category);
            options.NormalMode = normal;
            for (const std::string& finding : qstest::CategoryFindings(options)) {
                RecordProperty(std::to_string(category) + (normal ? "" : "r"), finding);
                EXPECT_NE(std::find(kExplained.begin(), kExplained.end(), finding),
                          kExplained.end())
                    << finding;
            }
        }
}

} // namespace
