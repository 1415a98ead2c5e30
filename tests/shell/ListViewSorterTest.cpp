/*
 * Checks that list columns sort by the kind of values they hold and that the comparison behind
 * this is fit for std::sort. A simulated header click runs Prepare, which settles direction and
 * column type, then SortView, then ClearDirection, after which tests read the columns back from
 * the model. The sorter remembers the last list, column and direction between clicks, so the order
 * of calls within a test matters and Reset starts afresh. Type detection, sort keys, key
 * comparison and date reading are also called directly, without a click.
 */
#include "ListViewSorter.h"

#include "SuperListView.h"

#include <QDateTime>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

using TRows = std::vector<std::vector<std::string>>; // caption first

class ListViewSorterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window_ = std::make_unique<QWidget>();
        list_ = new TSuperListView(window_.get());
    }

    void Fill(const std::vector<std::string>& captions, const TRows& rows) {
        list_->ClearAll();
        // Set before rows are added because the random rows may repeat, and tests index the list
        // by the number of rows they put in.
        list_->AllowDuplicateLines = true;
        list_->Model().SetColumns(captions);
        for (const auto& r : rows)
            list_->AddItemValues(r[0], std::vector<std::string>(r.begin() + 1, r.end()));
        list_->FlushAll();
    }

    // Sorts by the column as a header click does.
    void Click(int column) {
        // Columns count from 0 for the caption here, but SortView counts sub items: column 0
        // becomes -1 and column 1 becomes 0. The last argument true asks Prepare to toggle like a
        // click, while false takes the stored direction.
        sorter_.Prepare(list_, column, false, true);
        sorter_.SortView(list_, column - 1);
        sorter_.ClearDirection();
    }

    std::vector<std::string> Column(int c) const {
        std::vector<std::string> out;
        for (int i = 0; i < list_->Model().Count(); ++i)
            out.push_back(list_->Model().Row(i).Text(c));
        return out;
    }

    std::unique_ptr<QWidget> window_;
    TSuperListView* list_ = nullptr;
    TListViewSorter sorter_;
};

TEST_F(ListViewSorterTest, ColumnsSortByTheKindOfTheirValues) {
    struct Case {
        const char* name;
        // The values are picked so that plain text order would go wrong: "10" before "2", "1 GB"
        // before "900 B", or "05.01.2008" before "31.12.2007". Values that do not fit the type,
        // such as "N/A" among dates, sort first.
        std::vector<std::string> values; // column 1; the caption is "r"
        std::uint8_t type;
        std::vector<std::string> ascending;
    };
    const Case cases[] = {
        {"whole numbers in rows with sub items",
         {"10", "1", "2"},
         sctWholeNumber,
         {"1", "2", "10"}},
        {"negative whole numbers",
         {"3", "-7", "-12", "0"},
         sctWholeNumber,
         {"-12", "-7", "0", "3"}},
        {"priority words, others first",
         {"High", "Low", "Medium", "Lowest", "high"},
         sctPriority,
         {"Lowest", "Low", "Medium", "High", "high"}},
        {"sizes with units",
         {"1 GB", "2 MB", "900 B", "1.5 KB"},
         sctSize,
         {"900 B", "1.5 KB", "2 MB", "1 GB"}},
        {"dates of the default format",
         {"05.01.2008, 10:00", "31.12.2007, 23:59", "N/A", "01.01.2008, 00:00"},
         sctDate,
         {"N/A", "31.12.2007, 23:59", "01.01.2008, 00:00", "05.01.2008, 10:00"}},
        {"text with a number",
         {"Item 10", "Item 9", "item 100", "Item 9b"},
         sctTextWithNumber,
         {"Item 9b", "Item 9", "Item 10", "item 100"}},
        {"bracketed texts first",
         {"beta", "[x]", "alpha", "[a]"},
         sctText,
         {"[a]", "[x]", "alpha", "beta"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRows rows;
        for (const auto& v : c.values)
            rows.push_back({"r", v});
        Fill({"Name", "Value"}, rows);
        // Without this the next case's first click would count as a second click on column 1 and
        // sort descending.
        sorter_.Reset();
        Click(1);
        EXPECT_EQ(sorter_.Settings().ColumnType, c.type);
        EXPECT_EQ(Column(1), c.ascending);
        Click(1);
        std::vector<std::string> descending(c.ascending.rbegin(), c.ascending.rend());
        // "High" and "high" have the same priority and the same caption, so their order between
        // themselves need not turn round, and an exact mirror image is not demanded. The direction
        // is still checked below.
        if (c.type != sctPriority) {
            EXPECT_EQ(Column(1), descending);
        }
        EXPECT_EQ(sorter_.GetLastDirection(), -1);
    }
}

TEST_F(ListViewSorterTest, TheTypeDecisionCountsOnlyRealValues) {
    struct Case {
        int texts, numbers, blanks;
        std::uint8_t type;
    };
    // t = (total div 5) div 2 must reach the text count for numbers to win.
    const Case cases[] = {{10, 30, 0, sctText},
                          {3, 37, 0, sctWholeNumber},
                          {4, 36, 50, sctWholeNumber},
                          {0, 0, 5, sctText}};
    // Worked through: 40 real values give 40 / 5 / 2 = 4, so 10 texts mean text, while 3 or
    // exactly 4 texts still mean numbers. The 50 blanks of the third case must not count as texts,
    // or 54 of them would outvote the numbers. With blanks alone there is nothing to go by and
    // text is the fallback.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.texts) + " texts, " + std::to_string(c.numbers) + " numbers");
        std::vector<std::string> values;
        for (int i = 0; i < c.texts; ++i)
            values.push_back("word");
        for (int i = 0; i < c.numbers; ++i)
            values.push_back(std::to_string(i));
        // Even places get "n/a" and odd ones two spaces; both stand for a missing value.
        for (int i = 0; i < c.blanks; ++i)
            values.push_back(i % 2 ? "  " : "n/a");
        EXPECT_EQ(sorter_.DetectColumnType(values), c.type);
    }
}

TEST_F(ListViewSorterTest, RowsEqualInTheColumnFollowTheCaptionAndTheOtherColumns) {
    Fill({"Name", "Kind", "Note"},
         {{"b", "x", "2"}, {"a", "x", "9"}, {"a", "x", "1"}, {"c", "w", "0"}});
    // Three rows tie on "x". The caption puts the two "a" rows before "b", and the note then puts
    // 1 before 9; "c" leads because its kind "w" is smaller.
    Click(1);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"c", "a", "a", "b"}));
    EXPECT_EQ(Column(2), (std::vector<std::string>{"0", "1", "9", "2"}));
    // Row 1 is now the "a" row with note 1. The key starts with the sorted column, then the
    // caption, then the remaining sub items, so one comparison also settles ties.
    EXPECT_EQ(TListViewSorter::RowSortKey(list_->Model().Row(1), 0), "x|a|1");
}

TEST_F(ListViewSorterTest, HeaderClicksToggleAndAnotherColumnStartsAscending) {
    Fill({"Name", "Size"}, {{"b", "1"}, {"a", "2"}, {"c", "3"}});
    Click(0);
    EXPECT_EQ(sorter_.GetLastDirection(), 1);
    Click(0);
    EXPECT_EQ(sorter_.GetLastDirection(), -1);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"c", "b", "a"}));
    Click(0);
    EXPECT_EQ(sorter_.GetLastDirection(), 1);
    // The last direction was ascending, so a mere toggle would give -1 here; getting 1 proves that
    // the column change starts over.
    Click(1);
    EXPECT_EQ(sorter_.GetLastDirection(), 1) << "another column";
    TSuperListView other(window_.get());
    other.Model().SetColumns({"Name", "Size"});
    // Column 1 was also the last column of the first list, so only the different list can explain
    // an ascending start.
    sorter_.Prepare(&other, 1, false, true);
    EXPECT_EQ(sorter_.GetLastDirection(), 1) << "another list";
    // A restored order takes the stored direction.
    sorter_.Reset();
    sorter_.SetDirection(-1);
    // With the last argument false, Prepare takes the direction set just before and does not
    // toggle it.
    sorter_.Prepare(list_, 1, false, false);
    EXPECT_EQ(sorter_.GetLastDirection(), -1);
    sorter_.SetDirection(7);
    sorter_.Prepare(list_, 1, false, false);
    EXPECT_EQ(sorter_.GetLastDirection(), 1) << "other values count as ascending";
}

TEST_F(ListViewSorterTest, TheDebugCaptionNamesDirectionAndType) {
    // The old text in brackets is to be replaced, not added to, and the second Prepare must
    // replace its own mark likewise. The direction takes two places, so 1 is padded with a space
    // and lines up with -1; the 5 after the colon is the type found for sizes.
    Fill({"Name", "Size (sort old)"}, {{"a", "1 KB"}, {"b", "2 KB"}});
    sorter_.Prepare(list_, 1, true, true);
    EXPECT_EQ(list_->Model().Captions()[1], "Size (SortStyle:  1:5)");
    sorter_.Prepare(list_, 1, true, true);
    EXPECT_EQ(list_->Model().Captions()[1], "Size (SortStyle: -1:5)");
}

TEST(ListViewSorterDates, DatesAreReadWithTheFormat) {
    struct Case {
        const char* value;
        const char* format;
        const char* expected; // yyyy-mm-dd hh:nn:ss, or "" for no date
    };
    // MM after HH means minutes, while the first MM is the month. The "am" in the format allows a
    // PM value, so 11:30 PM becomes 23:30. Two-digit years fall in either century: 99 is 1999 and
    // 30 is 2030. Impossible days, months and hours, an empty format and an overlong year all
    // count as no date.
    const Case cases[] = {
        {"05.01.2008, 10:00", "DD.MM.YYYY, HH:NN", "2008-01-05 10:00:00"},
        {"12/31/07 11:30 PM", "MM/DD/YY HH:MM am", "2007-12-31 23:30:00"},
        {"2008-01-05 10:00:07", "YYYY-MM-DD HH:NN:SS", "2008-01-05 10:00:07"},
        {"05.01.99", "DD.MM.YY", "1999-01-05 00:00:00"},
        {"05.01.30", "DD.MM.YY", "2030-01-05 00:00:00"},
        {"31.02.2008", "DD.MM.YYYY", ""},
        {"05.01.2008, 25:00", "DD.MM.YYYY, HH:NN", ""},
        {"05.13.2008", "DD.MM.YYYY", ""},
        {"N/A", "DD.MM.YYYY", ""},
        {"", "DD.MM.YYYY", ""},
        {"05.01.2008", "", ""},
        {"05.01.99999999999", "DD.MM.YYYY", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value + std::string(" / ") + c.format);
        const TDateTime d = TListViewSorter::ReadDate(c.value, c.format);
        // An empty expectation stands for no date, which ReadDate reports as 0.
        if (!*c.expected) {
            EXPECT_EQ(d, 0);
            continue;
        }
        // The value counts days from 1899-12-30. Rounding to whole seconds matters, because a
        // fraction of a day is inexact and cutting it off could lose a second.
        const QDateTime dt = QDateTime(QDate(1899, 12, 30), QTime(0, 0))
                                 .addSecs(static_cast<qint64>(std::llround(d * 86400)));
        EXPECT_EQ(dt.toString("yyyy-MM-dd hh:mm:ss").toStdString(), c.expected);
    }
}

// Random columns that mix every kind of value (and rows with and without sub
// items) must be compared by a strict weak order in both directions, or
// std::sort is undefined.
TEST_F(ListViewSorterTest, EveryColumnTypeIsAStrictWeakOrder) {
    // The fixed seed repeats the same rows in each run, so a failure can be reproduced.
    std::mt19937 random(19);
    // The pool holds values that tempt a comparison into contradictions: "nan KB" and "1e999 MB"
    // may parse to no finite number, "0|x" contains the separator of the sort key, and "a-", "a-5"
    // and "-" leave open where a number begins.
    const std::vector<std::string> pool = {"",
                                           "0",
                                           "00",
                                           "7",
                                           "-3",
                                           "-12",
                                           "42",
                                           "a",
                                           "a0",
                                           "a-",
                                           "a-5",
                                           "a7",
                                           "a10",
                                           "a10b",
                                           "A9",
                                           "[z]",
                                           "[",
                                           "b 2",
                                           "1.5 KB",
                                           "900 B",
                                           "2 MB",
                                           "High",
                                           "low",
                                           "Lowest",
                                           "x",
                                           "N/A",
                                           "05.01.2008, 10:00",
                                           "31.12.2007, 23:59",
                                           "0|x",
                                           "-",
                                           "9z",
                                           "10 GB",
                                           "nan KB",
                                           "1e999 MB",
                                           "item 3",
                                           "item3",
                                           "Item 03",
                                           "3 items"};
    for (int round = 0; round < 40; ++round) {
        TRows rows;
        const int n = 10 + static_cast<int>(random() % 14);
        // Rounds 0, 3, 6 and so on use captions alone; the others add one sub item and sort by
        // either column.
        const bool subItems = round % 3 != 0;
        for (int i = 0; i < n; ++i) {
            std::vector<std::string> row{pool[random() % pool.size()]};
            if (subItems) row.push_back(pool[random() % pool.size()]);
            rows.push_back(row);
        }
        Fill(subItems ? std::vector<std::string>{"A", "B"} : std::vector<std::string>{"A"}, rows);
        const int column = subItems ? static_cast<int>(random() % 2) : 0;
        std::vector<std::string> keys;
        for (int i = 0; i < n; ++i)
            keys.push_back(TListViewSorter::RowSortKey(list_->Model().Row(i), column - 1));
        // The types are forced on the keys whether or not they suit the values, since a detected
        // type still meets odd values in a real column.
        for (std::uint8_t type = sctText; type <= sctDate; ++type) {
            for (int direction : {1, -1}) {
                TListViewSorter_Settings settings;
                settings.ColumnType = type;
                SCOPED_TRACE("round " + std::to_string(round) + ", type " + std::to_string(type));
                auto cmp = [&](int a, int b) {
                    return direction * TListViewSorter::CompareKeys(settings, keys[a], keys[b]);
                };
                for (int a = 0; a < n; ++a) {
                    ASSERT_EQ(cmp(a, a), 0) << "irreflexive: " << keys[a];
                    for (int b = 0; b < n; ++b) {
                        // Exact negation is asked for, so swapping the two keys must give the same
                        // magnitude as well as the opposite sign.
                        ASSERT_EQ(cmp(a, b), -cmp(b, a)) << keys[a] << " / " << keys[b];
                        for (int c = 0; c < n; ++c) {
                            if (cmp(a, b) < 0 && cmp(b, c) < 0) {
                                ASSERT_LT(cmp(a, c), 0) << "transitive: " << keys[a] << " "
                                                        << keys[b] << " " << keys[c];
                            }
                            // Ties must chain too: if a equals b and b equals c while a sorts
                            // before c, std::sort has no valid order to find.
                            if (cmp(a, b) == 0 && cmp(b, c) == 0) {
                                ASSERT_EQ(cmp(a, c), 0) << "equivalence is transitive";
                            }
                        }
                    }
                }
            }
        }
    }
}

} // namespace
