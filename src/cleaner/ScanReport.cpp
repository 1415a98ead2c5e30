/*
 * Turns a list of found items and the scan's counters into finished texts and pixel widths. The
 * items are tallied by severity first, because the shares, the bar widths and the health value are
 * all derived from those four counts. The nine rows start out with the "not available" text and
 * are overwritten where a figure exists.
 */
#include "ScanReport.h"

#include "AnsiText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

std::string FixedText(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// 82.5 becomes 82 and 83.5 becomes 84, where std::round would give 83 and 84.
long long RoundHalfEven(double value) {
    return std::llrint(value); // the default rounding mode takes halves to even
}

} // namespace

double HealthOf(int high, int medium, int low, int lowest) {
    // The root makes the first problems cost the most: 24 high items give 100 - 1.5 * 6 = 91, and
    // four times as many, 96, give 100 - 1.5 * 12 = 82.
    const double health =
        100.0 - 1.5 * std::sqrt(1.5 * high + 1.1 * medium + 0.5 * low + 0.3 * lowest);
    return std::clamp(health, 1.0, 100.0);
}

TRegCleanerDataList ReportItemsFromResults(TCleanerResults& results) {
    TRegCleanerDataList items(500);
    results.ForEachNode([&items](TResultNode& node) {
        if (node.Level == 2 && node.Group) items.Merge(*node.Group, true);
    });
    return items;
}

TScanReport MakeScanReport(const TRegCleanerDataList& items, const TScanReportInput& input,
                           const TCleanerTexts& texts) {
    TScanReport report;
    // Listed from .4 down to .1 so that the index matches the order of Bars, high first.
    const std::string severities[4] = {
        texts.Text("Problem severity.4"), texts.Text("Problem severity.3"),
        texts.Text("Problem severity.2"), texts.Text("Problem severity.1")};
    for (int i = 0; i < items.Count(); ++i) {
        TRegCleanerDataItem item;
        items.Get(i, item);
        if (item.Deleted) continue;
        // An item whose severity matches none of the four texts enters no bar and so is not part
        // of the total below.
        for (int s = 0; s < 4; ++s)
            if (SameText(item.Severity, severities[s])) {
                ++report.Bars[static_cast<std::size_t>(s)].Count;
                break;
            }
    }
    int total = 0;
    for (const TSeverityBar& bar : report.Bars)
        total += bar.Count;
    for (TSeverityBar& bar : report.Bars) {
        bar.Share = total == 0 ? 0.0 : 100.0 * bar.Count / total;
        // A full share is 300 pixels on top of a base of 20: 50 percent gives 170 and 100 percent
        // gives 320, cut to MaxBarWidth.
        bar.Width = std::min(static_cast<int>(RoundHalfEven(bar.Share / 100.0 * 300.0)) + 20,
                             input.MaxBarWidth);
    }

    const std::string na = texts.Text("Misc.1");
    for (int row = 0; row < 9; ++row) {
        report.Captions[static_cast<std::size_t>(row)] =
            texts.Text("Scan Report." + std::to_string(row + 1));
        report.Values[static_cast<std::size_t>(row)] = na;
    }
    const double seconds = input.Seconds;
    report.Values[0] = FixedText(seconds, 1) + " " + texts.Text("Scan Report.10");
    // Without a positive time there is no rate and the row keeps its default text. 1000 keys and
    // 500 values in 2 seconds give 750.00.
    if (seconds > 0)
        report.Values[1] =
            FixedText((static_cast<double>(input.Keys) + input.Values) / seconds, 2) + " " +
            texts.Text("Scan Report.11");
    report.Values[2] = std::to_string(input.Keys);
    report.Values[3] = std::to_string(input.Values);
    const auto entries = [&texts](int keys, int values) {
        return texts.Format("RegCleaner Results.32", std::to_string(keys), std::to_string(values));
    };
    // Without group counts rows 4 to 7 keep the default text, and the total in row 8 is counted
    // from the items instead.
    if (input.GroupCounts) {
        const TResultCounts& c = *input.GroupCounts;
        report.Values[4] = std::to_string(c.Problems[0]);
        for (std::size_t g = 0; g < 3; ++g)
            report.Values[5 + g] = entries(c.KeyOnly[g], c.Values[g]);
        report.Values[8] = entries(c.KeyOnly[0] + c.KeyOnly[1] + c.KeyOnly[2],
                                   c.Values[0] + c.Values[1] + c.Values[2]);
    } else {
        report.Values[8] = entries(items.CountKeyOnly(), items.CountValues());
    }

    if (input.FullScan && input.GroupCounts) {
        const double health = HealthOf(report.Bars[0].Count, report.Bars[1].Count,
                                       report.Bars[2].Count, report.Bars[3].Count);
        report.Health = health;
        report.HealthText = std::to_string(RoundHalfEven(health)) + " / 100";
        // Tests the unrounded value, so 50.4 reads "50 / 100" and is still white.
        report.HealthTextWhite = health > 50;
        report.GaugeFilledWidth =
            static_cast<int>(RoundHalfEven(input.GaugeWidth * health / 100.0));
    }
    return report;
}
