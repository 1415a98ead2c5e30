// The trace and history scans on a prefix that Wine made, with the shipped
// rule archives: nothing Wine installs is taken for a program that is gone.
#include "OpenedSystem.h"
#include "TestSupport.h"
#include "TraceScanSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(TraceScansWineTest, AFreshPrefixHoldsNoTracesOfGoneSoftware) {
    QS_REQUIRE_WINE_PREFIX();
    qstest::OpenedSystem system;
    system.Open(qstest::WinePrefix(), win::OpenOptions{.readOnly = true});
    const std::string settings = *system.Drives().ToWindowsPath(QS_BUILT_DATA) + "\\";
    for (int category : {7, 12, 15}) {
        const qstest::TScanRecord record =
            qstest::RunCategory(qstest::RuleScanOptions(category, settings));
        EXPECT_TRUE(record.Groups.empty()) << category << "\n" << qstest::RecordText(record);
        EXPECT_EQ(record.DoneCount, 1);
    }
    // Vendor keys without any value are left over by definition; none that
    // holds a value is reported.
    const qstest::TScanRecord obsolete = qstest::RunCategory(qstest::RuleScanOptions(6, settings));
    for (const TFoundGroup& found : obsolete.Groups)
        for (int i = 0; i < found.Group->Count(); ++i) {
            TRegCleanerDataItem item;
            found.Group->Get(i, item);
            EXPECT_TRUE(item.Deleted || item.KeyOnly) << item.Key << " : " << item.ValueName;
        }
}

} // namespace
