/*
 * Builds lists of findings with chosen severities and checks the figures, bar widths and health
 * text that the report makes of them.
 */
#include "ScanReport.h"

#include <gtest/gtest.h>

namespace {

// The first items are high and the rest medium, each under its own key. The upper-case HIGH is
// counted like High, so the case of the severity does not matter.
TRegCleanerDataList Items(int high, int medium = 0) {
    TRegCleanerDataList items(10);
    for (int i = 0; i < high + medium; ++i) {
        TRegCleanerDataItem item;
        item.Key = item.DisplayKey = "HKEY_CURRENT_USER\\Software\\K" + std::to_string(i);
        item.ValueName = "v";
        item.Severity = i < high ? "HIGH" : "Medium";
        items.Add(item);
    }
    return items;
}

TEST(ScanReport, HealthAndBarsFollowTheSeverities) {
    struct Case {
        int High;
        const char* Text;
        bool White;
    } cases[] = {{0, "100 / 100", true},
                 {100, "82 / 100", true},
                 {2000, "18 / 100", false},
                 {3000, "1 / 100", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.High);
        TScanReportInput input;
        input.FullScan = true;
        // Setting the counts, even empty ones, marks the results as grouped. The raw test below
        // leaves them out and gets no health figure although its scan is full as well.
        input.GroupCounts = TResultCounts{};
        input.Seconds = 2;
        const TScanReport report = MakeScanReport(Items(c.High), input, {});
        ASSERT_TRUE(report.Health.has_value());
        EXPECT_EQ(report.HealthText, c.Text);
        EXPECT_EQ(report.HealthTextWhite, c.White);
        EXPECT_EQ(report.Bars[0].Count, c.High);
        EXPECT_EQ(report.Bars[0].Width, c.High ? 320 : 20); // 320: the cap
        EXPECT_EQ(report.Bars[3].Width, 20);
    }
}

TEST(ScanReport, RawResultsHaveNoGaugeAndNoGroupRows) {
    TScanReportInput input;
    input.FullScan = true;
    input.Keys = 11;
    input.Values = 31;
    input.Seconds = 4;
    const TScanReport report = MakeScanReport(Items(1, 3), input, {});
    EXPECT_FALSE(report.Health.has_value());
    EXPECT_EQ(report.Values[0], "4.0 seconds");
    // 11 keys and 31 values are 42 entries, and 42 / 4 seconds is 10.50.
    EXPECT_EQ(report.Values[1], "10.50 entries per second");
    for (int row = 4; row < 8; ++row)
        EXPECT_EQ(report.Values[static_cast<std::size_t>(row)], "N/A");
    EXPECT_EQ(report.Values[8], "0 keys, 4 values");
    // Three of the four items are medium, hence 75 %: 225 + 20 = 245.
    EXPECT_EQ(report.Bars[1].Width, 245); // 75 % of 300, plus 20
}

} // namespace
