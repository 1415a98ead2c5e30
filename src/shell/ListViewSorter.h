#pragma once
// Sorting a list view by one column: the column's values decide what kind of
// column it is (text, whole numbers, text with a number, priority words,
// sizes, dates), and rows compare by that kind with the other columns as
// tie-breakers. Every kind compares through one strict weak order, smaller
// first, so that a sort never meets a cycle. GUI thread only; one sort ends
// before the next Prepare.
#include "FileToolsUnit.h"

#include <QPointer>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TSuperListView;
struct TListRow;

enum TSortColumnType : std::uint8_t {
    sctText = 0,
    sctWholeNumber = 1,
    sctTextWithNumber = 2,
    sctPriority = 3,
    sctSize = 4,
    sctDate = 5,
};

struct TListViewSorter_Settings {
    std::uint8_t ColumnType = sctText;
    std::int32_t Direction = 1;
    std::string DateFormat = "DD.MM.YYYY, HH:NN";
    std::string NotAvailable = "N/A";
    std::string High = "High";
    std::string Medium = "Medium";
    std::string Low = "Low";
    std::string Lowest = "Lowest";
    std::string UnitB = "B";
    std::string UnitKB = "KB";
    std::string UnitMB = "MB";
    std::string UnitGB = "GB";
};

class TListViewSorter {
  public:
    static constexpr int kNoColumn = -9;

    // 1 ascending, -1 descending for the next sort; 0 after ClearDirection.
    std::int32_t Direction = 1;

    TListViewSorter() = default;

    void SetDateFormat(std::string_view format);
    void Reset();
    void SetDirection(int value) { Direction = value; }
    int GetLastDirection() const { return lastDirection_; }
    void ClearDirection() { Direction = 0; }
    int LastColumn() const { return lastColumn_; }

    // Chooses direction and column type for the column (0 = the caption).
    void Prepare(TSuperListView* view, int column, bool showStyle, bool toggle);
    // The custom-sort compare function: <0, 0 or >0; columnMinus1 is -1 for
    // the caption column.
    int CompareRows(const TListRow* row1, const TListRow* row2, int columnMinus1) const;
    // The view's custom sort with CompareRows (each row's key built once).
    void SortView(TSuperListView* view, int columnMinus1) const;

    const TListViewSorter_Settings& Settings() const { return settings_; }

    // The pieces, for the tests and the column-type caption.
    std::uint8_t DetectValueType(std::string_view value) const;
    std::uint8_t DetectColumnType(const std::vector<std::string>& values) const;
    // The lower-cased key: the sorted column, then the caption and the
    // other columns, joined by "|".
    static std::string RowSortKey(const TListRow& row, int columnMinus1);
    // Two keys by the settings' column type, before the direction is applied.
    static int CompareKeys(const TListViewSorter_Settings& settings, std::string_view key1,
                           std::string_view key2);
    // Days since 1899-12-30; 0 when the value is no date of the format.
    static TDateTime ReadDate(std::string_view value, std::string_view format,
                              std::string_view notAvailable = "N/A");

  private:
    TListViewSorter_Settings settings_;
    std::string dateFormat_ = "DD.MM.YYYY, HH:NN";
    int lastColumn_ = kNoColumn;
    int lastColumnCount_ = 0;
    int lastDirection_ = 0;
    QPointer<TSuperListView> lastView_;
};
