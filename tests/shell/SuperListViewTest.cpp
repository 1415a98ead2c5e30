/*
 * Drives TSuperListView inside a real window: AddItemValues puts rows in a queue, HeartBeat and
 * FlushAll move them into the model, and the tests then check, select, count and delete them. A
 * row index is usable only after its row has left the queue, so the tests flush, or call
 * SelectAll, before they touch rows. The counts are read after RecountSelection or after an
 * operation on the whole list. The fixture builds a new window, list and clock for each test.
 */
#include "SuperListView.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

class SuperListViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window_ = std::make_unique<QWidget>();
        // The parent window deletes the list, so this plain pointer is borrowed and stays valid as
        // long as window_ does.
        list_ = new TSuperListView(window_.get());
        list_->Model().SetColumns({"Name", "Key", "Value"});
        // The list reads the time from now_, which stands still unless a test moves it. Whether
        // two equal rows count as duplicates therefore does not depend on how fast the test runs.
        list_->SetTickSource([this] { return now_; });
        // Checks the model's signals and indexes on every change; in Fatal mode an inconsistency
        // ends the whole test program. It is declared after window_, so it is destroyed before the
        // model it watches.
        tester_ = std::make_unique<QAbstractItemModelTester>(
            &list_->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        // The list must be visible, because a hidden one leaves its rows in the queue when the
        // heartbeat timer fires.
        window_->show();
    }

    // Reads column 0 of the model rows in order. Rows that are still queued do not show up here.
    std::vector<std::string> Captions() const {
        std::vector<std::string> out;
        for (int i = 0; i < list_->Model().Count(); ++i)
            out.push_back(list_->Model().Row(i).Text(0));
        return out;
    }

    // Queues n rows named from "row<from>" upwards. A later call needs its own start value, or its
    // rows would repeat earlier ones and be dropped as duplicates.
    void AddRows(int n, int from = 0) {
        for (int i = from; i < from + n; ++i)
            list_->AddItemValues("row" + std::to_string(i), {"k", "v"});
    }

    // In milliseconds: adding 2500 steps over the two seconds within which equal rows are merged.
    std::uint64_t now_ = 100000;
    std::unique_ptr<QWidget> window_;
    TSuperListView* list_ = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

TEST_F(SuperListViewTest, RowsArriveInBatchesOf500AndAllAtFlushAll) {
    AddRows(2500);
    EXPECT_EQ(list_->Model().Count(), 0) << "rows wait in the queue";
    // Passing 2500 queued rows moves one batch of 500. That leaves the queue near 2000, so the
    // rest of these 100 rows do not set off a second batch.
    AddRows(100, 2500);
    EXPECT_EQ(list_->Model().Count(), 500) << "past 2500 queued rows a timed flush runs";
    list_->HeartBeat();
    EXPECT_EQ(list_->Model().Count(), 1000);
    // 1000 rows are in the model by now, so this call moves the remaining 1600 at once, without
    // the batch limit.
    list_->FlushAll();
    EXPECT_EQ(list_->Model().Count(), 2600);
    EXPECT_EQ(list_->QueuedCount(), 0);
    EXPECT_EQ(list_->Model().Row(2599).Text(0), "row2599") << "queue order is kept";
}

// Two rows are equal when they have the same number of values and each pair matches without regard
// to case. Comparing joined texts would not do: "a", "b|c" and "a", "b", "c" both join to "a|b|c".
TEST_F(SuperListViewTest, DuplicateRowsAreComparedValueByValue) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> rows; // caption first
        // Column numbers left out of the comparison: 0 is the caption, 1 the first sub item.
        std::vector<int> excluded;
        bool allowDuplicates;
        int expectedRows;
    } cases[] = {
        {"letter case only", {{"Run", "HKLM\\A", "x"}, {"RUN", "hklm\\a", "X"}}, {}, false, 1},
        {"joined texts alike", {{"a", "b|c"}, {"a", "b", "c"}}, {}, false, 2},
        {"separator in values", {{"a", "|", ""}, {"a", "", "|"}}, {}, false, 2},
        {"caption vs sub item", {{"a|||", "b"}, {"a", "|b"}}, {}, false, 2},
        {"first sub item excluded", {{"a", "one", "v"}, {"a", "two", "v"}}, {1}, false, 1},
        {"caption excluded", {{"x", "k"}, {"y", "k"}}, {0}, false, 1},
        {"more sub items", {{"a", "b"}, {"a", "b", ""}}, {}, false, 2},
        {"duplicates allowed", {{"a", "b"}, {"a", "b"}, {"a", "b"}}, {}, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case counts its own rows from zero, and a column excluded for one case must not
        // stay excluded in the next.
        list_->ClearAll();
        list_->ClearExcludedColumns();
        for (int col : c.excluded)
            list_->ExcludeColumnFromKey(col);
        list_->AllowDuplicateLines = c.allowDuplicates;
        for (const auto& r : c.rows)
            list_->AddItemValues(r[0], {r.begin() + 1, r.end()});
        list_->FlushAll();
        EXPECT_EQ(list_->Model().Count(), c.expectedRows);
    }
}

TEST_F(SuperListViewTest, EqualRowsMoreThanTwoSecondsApartBothAppear) {
    list_->AddItemValues("a", {"b"});
    list_->FlushAll();
    // The first row came at 100000 and the next two come at 102500. The second is outside the two
    // seconds and is added; the third equals a row of the same tick and is dropped, which makes
    // two.
    now_ += 2500;
    list_->AddItemValues("a", {"b"});
    list_->AddItemValues("a", {"b"});
    list_->FlushAll();
    EXPECT_EQ(list_->Model().Count(), 2);
}

TEST_F(SuperListViewTest, CheckedAndSelectedRowsAreCountedAndReported) {
    AddRows(5);
    list_->FlushAll();
    QSignalSpy spy(list_, &TSuperListView::SelectionNumberChanges);
    // Row 3 is checked before row 1 on purpose: FirstCheckedIndex and NextChecked follow the order
    // of checking, not the row order.
    list_->SetItemChecked(3, true);
    list_->SetItemChecked(1, true);
    list_->RecountSelection(false);
    EXPECT_EQ(list_->SelectedCount(), 2);
    EXPECT_EQ(list_->HighlightedCount(), 2) << "checking selects with HighlightSelected";
    EXPECT_EQ(list_->FirstCheckedIndex(), 3) << "the row checked first, not the lowest";
    ASSERT_FALSE(spy.isEmpty());
    EXPECT_EQ(spy.last().at(0).toInt(), 2);
    EXPECT_EQ(spy.last().at(1).toInt(), 2);

    // Puts the walk back to its start. NextChecked then returns the model's own row objects, which
    // is why addresses are compared, and null after the last one.
    list_->ResetCheckedCursor();
    EXPECT_EQ(list_->NextChecked(), &list_->Model().Row(3));
    EXPECT_EQ(list_->NextChecked(), &list_->Model().Row(1));
    EXPECT_EQ(list_->NextChecked(), nullptr);

    const int events = spy.count();
    list_->RecountSelection(false);
    EXPECT_EQ(spy.count(), events) << "no event when nothing changed";
}

// The flag works in one direction: without it checking leaves the selection alone, but unchecking
// still takes a selected row out of it.
TEST_F(SuperListViewTest, HighlightSelectedDecidesOnlyWhatCheckingDoes) {
    AddRows(2);
    list_->FlushAll();
    list_->HighlightSelected = false;
    list_->SetItemChecked(0, true);
    EXPECT_FALSE(list_->ItemSelected(0));
    list_->SetItemSelected(0, true);
    list_->SetItemChecked(0, false);
    EXPECT_FALSE(list_->ItemSelected(0)) << "unchecking deselects even without HighlightSelected";
}

TEST_F(SuperListViewTest, ClickingACheckBoxGoesThroughTheSameBookkeeping) {
    AddRows(3);
    list_->FlushAll();
    // A Qt item view reports a click on a check box through this same setData call, so the row
    // must be counted and selected as with SetItemChecked.
    list_->Model().setData(list_->Model().index(2, 0), Qt::Checked, Qt::CheckStateRole);
    list_->RecountSelection(false);
    EXPECT_EQ(list_->SelectedCount(), 1);
    EXPECT_TRUE(list_->ItemSelected(2));
}

TEST_F(SuperListViewTest, DeleteSelectedRemovesTheCheckedRowsOnly) {
    AddRows(6);
    list_->FlushAll();
    for (int i : {0, 2, 3})
        list_->SetItemChecked(i, true);
    int deleted = 0;
    QObject::connect(list_, &TSuperListView::DeletionEx, [&](TListRow*) { ++deleted; });
    list_->DeleteSelected();
    // Comparing captions shows which rows survived; a count of three would also fit the wrong
    // ones.
    EXPECT_EQ(Captions(), (std::vector<std::string>{"row1", "row4", "row5"}));
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(list_->SelectedCount(), 0);
    EXPECT_EQ(list_->HighlightedCount(), 0);
    EXPECT_EQ(list_->FirstCheckedIndex(), -1);
}

TEST_F(SuperListViewTest, DeleteSelectedWithEveryRowCheckedEmptiesTheList) {
    AddRows(4);
    // There is no FlushAll before this: SelectAll brings the queued rows into the model first,
    // otherwise it would find none to check.
    list_->SelectAll();
    EXPECT_EQ(list_->SelectedCount(), 4);
    EXPECT_EQ(list_->HighlightedCount(), 4);
    AddRows(2, 10); // queued rows go too
    list_->DeleteSelected();
    EXPECT_EQ(list_->Model().Count(), 0);
    EXPECT_EQ(list_->QueuedCount(), 0);
    EXPECT_EQ(list_->SelectedCount(), 0);
}

TEST_F(SuperListViewTest, RowsMarkedForDeletionGoAtFlushAll) {
    AddRows(5);
    list_->FlushAll();
    list_->SetItemChecked(1, true);
    list_->MarkForDeletion(&list_->Model().Row(1));
    // The mark belongs to the row, not to its index: "row4" moves from index 4 to 2 when two rows
    // above it go, and FlushAll still removes it.
    list_->MarkForDeletion(&list_->Model().Row(4));
    EXPECT_EQ(list_->Model().Count(), 5);
    list_->SetItemChecked(0, true);
    // Row 1 is both checked and marked. It goes now, and its mark must go with it so that FlushAll
    // does not try to delete it again.
    list_->DeleteSelected(); // the checked rows go now, the marked ones wait
    EXPECT_EQ(Captions(), (std::vector<std::string>{"row2", "row3", "row4"}));
    list_->FlushAll();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"row2", "row3"}));
    EXPECT_EQ(list_->SelectedCount(), 0);
}

TEST_F(SuperListViewTest, NewColumnsLeaveNoRowMarkedAsSelected) {
    AddRows(2);
    list_->FlushAll();
    list_->SetItemSelected(1, true);
    // Replacing the columns drops the selection, and both the row's own mark and the count must
    // agree on that.
    list_->Model().SetColumns({"Other"});
    list_->RecountSelection(false);
    EXPECT_FALSE(list_->ItemSelected(1));
    EXPECT_EQ(list_->HighlightedCount(), 0);
}

TEST_F(SuperListViewTest, SelectNoneClearsChecksAndSelection) {
    AddRows(3);
    list_->SelectAll();
    list_->SelectNone();
    EXPECT_EQ(list_->SelectedCount(), 0);
    EXPECT_EQ(list_->HighlightedCount(), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(list_->Model().Row(i).Checked || list_->ItemSelected(i));
}

TEST_F(SuperListViewTest, AHiddenListIsNeitherFlushedNorRecounted) {
    AddRows(10);
    window_->hide();
    QSignalSpy spy(list_, &TSuperListView::SelectionNumberChanges);
    // Runs the event loop so that due timers can fire; the rows must stay queued all the same.
    QTest::qWait(1300);
    EXPECT_EQ(list_->Model().Count(), 0);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(list_->HeartBeatInterval(), 6000);
    window_->show();
    // Called by hand, since the timer was last set to the 6000 ms of a hidden list.
    list_->HeartBeat();
    EXPECT_EQ(list_->Model().Count(), 10);
}

TEST_F(SuperListViewTest, TheHeartbeatTimerAddsQueuedRowsOfAVisibleList) {
    AddRows(10);
    // Nothing here calls HeartBeat or FlushAll and ten rows are far below the queue limit, so the
    // timer alone can bring them in.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list_->Model().Count() == 10; }, 2500));
}

} // namespace
