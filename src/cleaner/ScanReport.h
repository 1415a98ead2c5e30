#pragma once
// The figures of the scan report: the four severity bars, the health gauge
// and the nine statistics rows, computed from a scan's results. The window
// only draws them. Any thread.
#include "CleanerResults.h"
#include "CleanerTexts.h"
#include "RegCleanerDataList.h"

#include <array>
#include <optional>
#include <string>

struct TSeverityBar {
    int Count = 0;
    double Share = 0; // percent of all live items
    int Width = 0;    // pixels, 20 for an empty bar
};

struct TScanReport {
    // High, medium, low, lowest.
    std::array<TSeverityBar, 4> Bars;
    // 1 to 100; none when the gauge is not shown (not a full scan, or no
    // group counts from the results window).
    std::optional<double> Health;
    std::string HealthText;       // "82 / 100"
    bool HealthTextWhite = false; // above 50
    int GaugeFilledWidth = 0;     // of the gauge's width, from the left
    // Caption and value of the nine statistics rows.
    std::array<std::string, 9> Captions;
    std::array<std::string, 9> Values;
};

struct TScanReportInput {
    int Keys = 0;   // the analysed keys as passed (the window's count + 1)
    int Values = 0; // the same for values
    bool FullScan = false;
    double Seconds = 0;
    // The results window's counts; none with raw results.
    std::optional<TResultCounts> GroupCounts;
    int GaugeWidth = 390;
    // No bar may be wider than this (the left edge of the bars to the
    // middle of the "100 %" label).
    int MaxBarWidth = 320;
};

// Severity texts come from the items; the four are matched case-insensitively
// with Problem severity.4 (high) to .1 (lowest).
TScanReport MakeScanReport(const TRegCleanerDataList& items, const TScanReportInput& input,
                           const TCleanerTexts& texts);
// Every problem group of the results merged into one list.
TRegCleanerDataList ReportItemsFromResults(TCleanerResults& results);
// 100 - 1.5 * sqrt(1.5 high + 1.1 medium + 0.5 low + 0.3 lowest), within 1..100.
double HealthOf(int high, int medium, int low, int lowest);
