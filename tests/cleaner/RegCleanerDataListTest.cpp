/*
 * Checks the list that holds the registry cleaner's findings, from adding and sorting to lookup,
 * merging and text output. Items live in slots: deleting marks a slot without closing the gap, so
 * indexes stay valid until the next sort, and readers must look at the deleted flag. Two states
 * steer the work: a dirty list has additions not yet checked for duplicates, and a sorted one has
 * its items in comparison order. Most tests build small lists with the helpers below and compare
 * the live items left in slot order.
 */
#include "RegCleanerDataList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

TRegCleanerDataItem Item(std::string key, std::string name = "v", std::string data = "d",
                         int kind = 102, std::string description = {}) {
    TRegCleanerDataItem item;
    // Has to come before the move in the next line, which leaves the parameter without a
    // dependable value.
    item.DisplayKey = "HKLM\\" + key;
    item.Key = std::move(key);
    item.ValueName = std::move(name);
    item.Data = std::move(data);
    item.Kind = kind;
    item.Description = std::move(description);
    return item;
}

// An item that stands for a whole key instead of one value; name and data carry the placeholder
// "(key)", which the text output leaves out.
TRegCleanerDataItem KeyItem(std::string key, int kind = 101) {
    TRegCleanerDataItem item = Item(std::move(key), "(key)", "(key)", kind);
    item.KeyOnly = true;
    return item;
}

// Visits every slot up to the count and skips the deleted ones, so the result shows the order of
// the live items as well as their content.
std::vector<std::string> LiveKeys(const TRegCleanerDataList& list) {
    std::vector<std::string> keys;
    for (int i = 0; i < list.Count(); ++i) {
        TRegCleanerDataItem item;
        list.Get(i, item);
        if (!item.Deleted) keys.push_back(item.Key + "|" + item.ValueName + "|" + item.Data);
    }
    return keys;
}

// Reduces a comparison result to -1, 0 or 1, so the tests depend on its sign and not its size: -7
// gives 0 - 1 = -1.
int Sign(int v) {
    return (v > 0) - (v < 0);
}

TEST(RegCleanerDataListTest, RefusesItemsWithoutKeyOrMarkedDeleted) {
    TRegCleanerDataItem noDisplay = Item("K"), noKey = Item("K"), deleted = Item("K");
    noDisplay.DisplayKey.clear();
    noKey.Key.clear();
    deleted.Deleted = true;
    // A refused item must leave no trace: neither the count nor the dirty flag may change.
    for (const TRegCleanerDataItem* item : {&noDisplay, &noKey, &deleted}) {
        TRegCleanerDataList list(4);
        list.Add(*item);
        EXPECT_EQ(list.Count(), 0);
        EXPECT_FALSE(list.Dirty());
    }
}

// A full list grows by half its capacity, rounded down, but by at least one slot: 1 becomes 2, 3
// becomes 4, 4 becomes 6 and 6 becomes 9. The sixth item still fits into six slots, hence the
// repeated 6. A requested capacity of 0 is raised to 1, so there is always something to grow from.
TEST(RegCleanerDataListTest, GrowsByHalfFromAtLeastOneSlot) {
    TRegCleanerDataList list(0);
    EXPECT_EQ(list.Capacity(), 1);
    std::vector<int> capacities;
    for (int i = 0; i < 7; ++i) {
        list.Add(Item("K" + std::to_string(i)));
        capacities.push_back(list.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int>{1, 2, 3, 4, 6, 6, 9}));
    EXPECT_EQ(list.Count(), 7);
    EXPECT_TRUE(list.Dirty());
    // Slots beyond Count read as deleted.
    TRegCleanerDataItem out;
    list.Get(7, out);
    EXPECT_TRUE(out.Deleted);
}

TEST(RegCleanerDataListTest, GetOfAFreeSlotSetsOnlyTheDeletedFlag) {
    TRegCleanerDataList list(5);
    list.Add(Item("A"));
    list.Add(Item("B"));
    list.MarkDeleted(0);
    // In turn: below the range, a deleted slot, the first slot past the count, the last allocated
    // slot, and far beyond the capacity. The other fields keep what the caller had in them, so
    // they mean nothing until the deleted flag has been checked.
    for (int index : {-1, 0, 2, 4, 99}) {
        SCOPED_TRACE(index);
        TRegCleanerDataItem out = Item("Before", "n", "x");
        list.Get(index, out);
        EXPECT_TRUE(out.Deleted);
        EXPECT_EQ(out.Key, "Before");
        EXPECT_EQ(out.Data, "x");
    }
    TRegCleanerDataItem out;
    list.Get(1, out);
    EXPECT_FALSE(out.Deleted);
    EXPECT_EQ(out.Key, "B");
}

TEST(RegCleanerDataListTest, ItemOrder) {
    TRegCleanerDataItem deleted = Item("A");
    deleted.Deleted = true;
    // Key, name and data are compared in that order, ignoring case and outer spaces. A trailing
    // backslash on the key does not count, and an empty value name equals "@". Name "a" with data
    // "z" comes before name "b" with data "a", because the name decides first.
    struct Case {
        TRegCleanerDataItem a, b;
        int sign;
    } cases[] = {
        {Item("HKEY_LOCAL_MACHINE\\Soft"), Item("hkey_local_machine\\SOFT\\"), 0},
        {Item(" HKCU\\X "), Item("HKCU\\X"), 0},
        {Item("K", ""), Item("K", "@"), 0},
        {Item("K", " Name", "DATA "), Item("K", "name", "data"), 0},
        // Neither the description nor the kind take part.
        {Item("K", "v", "d", 101, "one"), Item("K", "v", "d", 110, "two"), 0},
        {Item("A"), Item("B"), -1},
        {Item("K", "a", "z"), Item("K", "b", "a"), -1},
        {Item("K", "a", "1"), Item("K", "a", "2"), -1},
        // A deleted item orders before every live one.
        {deleted, Item("0"), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.Key + " | " + c.b.Key);
        EXPECT_EQ(Sign(TRegCleanerDataList::CompareItems(c.a, c.b)), c.sign);
        // Swapping the arguments must flip the sign; a comparison that fails this cannot be used
        // for sorting.
        EXPECT_EQ(Sign(TRegCleanerDataList::CompareItems(c.b, c.a)), -c.sign);
    }
}

TEST(RegCleanerDataListTest, SortsAndFindsEveryItemOfALargeGroup) {
    // A fixed seed, so that a failure can be repeated. 3000 items spread over 40 * 30 = 1200 pairs
    // of key and name, and the running number as data keeps all of them distinct.
    std::mt19937 random(7);
    TRegCleanerDataList list(1);
    std::vector<TRegCleanerDataItem> added;
    for (int i = 0; i < 3000; ++i) {
        // Few distinct keys and names, so runs of equal keys are common.
        added.push_back(Item("HKLM\\K" + std::to_string(random() % 40),
                             "v" + std::to_string(random() % 30), std::to_string(i)));
        list.Add(added.back());
    }
    list.Sort();
    EXPECT_TRUE(list.Sorted());
    TRegCleanerDataItem previous, current;
    for (int i = 0; i < list.Count(); ++i) {
        list.Get(i, current);
        if (i > 0) {
            ASSERT_LE(TRegCleanerDataList::CompareItems(previous, current), 0) << i;
        }
        previous = current;
    }
    for (const TRegCleanerDataItem& item : added)
        ASSERT_GE(list.IndexOf(item), 0) << item.Key << " " << item.Data;
    // The keys run from K0 to K39, so K99 is certain to be missing.
    EXPECT_EQ(list.IndexOf(Item("HKLM\\K99")), -1);
}

TEST(RegCleanerDataListTest, ItemsStayFindableAfterDeletionsInPlace) {
    // Deleted slots order first, but a deletion keeps its slot in a sorted
    // list; every live item must still be found, at the index it has.
    TRegCleanerDataList list(8);
    // After sorting, the second "A" in slot 1 and the second "C" in slot 4 are deleted, which
    // leaves B in 2, C in 3, D in 5, E in 6 and F in 7.
    for (const char* key : {"A", "A", "B", "C", "C", "D", "E", "F"})
        list.Add(Item(key));
    list.RemoveDuplicates();
    EXPECT_EQ(LiveKeys(list),
              (std::vector<std::string>{"A|v|d", "B|v|d", "C|v|d", "D|v|d", "E|v|d", "F|v|d"}));
    EXPECT_TRUE(list.Sorted());
    list.MarkDeleted(2); // "B"
    list.MarkDeleted(5); // "D"
    EXPECT_TRUE(list.Sorted());
    // A search that halved the range and trusted a comparison with deleted slot 4 would take it as
    // smaller than "C", go right and miss the live "C" in slot 3.
    struct Case {
        const char* key;
        int index;
    } cases[] = {{"A", 0}, {"B", -1}, {"C", 3}, {"D", -1}, {"E", 6}, {"F", 7}, {"G", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(list.IndexOf(Item(c.key)), c.index) << c.key;
}

TEST(RegCleanerDataListTest, RemoveDuplicatesRunsOnlyAfterAdditions) {
    TRegCleanerDataList list(4);
    for (const char* key : {"B", "A", "B"})
        list.Add(Item(key));
    list.RemoveDuplicates();
    EXPECT_FALSE(list.Dirty());
    // A second call would sort again and move the deleted slot to the front.
    const std::vector<int> before = {0, 1, 2};
    std::vector<bool> deleted;
    list.RemoveDuplicates();
    for (int i : before) {
        TRegCleanerDataItem item;
        list.Get(i, item);
        deleted.push_back(item.Deleted);
    }
    // Sorted as A, B, B with the last one deleted. A repeated sort would give true, false, false.
    EXPECT_EQ(deleted, (std::vector<bool>{false, false, true}));
}

TEST(RegCleanerDataListTest, MergeAddsWhatIsNewOnce) {
    TRegCleanerDataList list(2), other(2);
    list.Add(Item("A"));
    list.Add(Item("B"));
    for (const char* key : {"b\\", "C", "C", "D"})
        other.Add(Item(key));
    other.MarkDeleted(3); // "D"
    // Without duplicates allowed, "b\" is skipped as equal to "B", "C" is added once, and the
    // deleted "D" is not carried over.
    list.Merge(other, false);
    EXPECT_EQ(LiveKeys(list), (std::vector<std::string>{"A|v|d", "B|v|d", "C|v|d"}));

    TRegCleanerDataList all(1);
    // With duplicates allowed, every live item is appended unchanged and in its old order, so both
    // "C" entries arrive.
    all.Merge(other, true);
    EXPECT_EQ(LiveKeys(all), (std::vector<std::string>{"b\\|v|d", "C|v|d", "C|v|d"}));
    all.Merge(all, true); // its own items once more, not without end
    EXPECT_EQ(all.CountLiveWithKey(), 6);
}

TEST(RegCleanerDataListTest, DistinctKeysTakeTheFirstItemOfEachKey) {
    // Keys are matched without regard to case, so "hklm\b" adds nothing to "HKLM\B". The excluded
    // kind 110 item must not use up its key: "HKLM\A" still appears through its item of kind 102.
    // The result comes in key order, not in the order of adding.
    TRegCleanerDataList list(4);
    list.Add(Item("HKLM\\B", "first", "d", 101));
    list.Add(Item("HKLM\\a", "skipped kind", "d", 110));
    list.Add(Item("hklm\\b", "same key", "d", 101));
    list.Add(Item("HKLM\\A", "first of A", "d", 102));
    list.Add(Item("HKLM\\C", "deleted", "d", 101));
    list.MarkDeleted(4);
    const auto distinct = list.DistinctKeysExcept(110);
    EXPECT_EQ(distinct->Capacity(), 10);
    EXPECT_EQ(LiveKeys(*distinct),
              (std::vector<std::string>{"HKLM\\A|first of A|d", "HKLM\\B|first|d"}));
}

TEST(RegCleanerDataListTest, CountsAndText) {
    TRegCleanerDataList list(2);
    EXPECT_EQ(list.FirstKind(), -1);
    EXPECT_EQ(list.FirstKey(), "");
    list.Add(Item("Gone", "v", "d", 109));
    list.Add(KeyItem("HKLM\\Soft\\X", 101));
    list.Add(Item("HKLM\\Soft\\X", "Path", "C:\\x.exe", 102, "Missing file"));
    list.MarkDeleted(0);
    list.SetDescription(1, "Obsolete key");
    // The first slot is deleted, so kind and key come from slot 1. The live count of 2 is the one
    // key-only item plus the one value.
    EXPECT_EQ(list.FirstKind(), 101);
    EXPECT_EQ(list.FirstKey(), "HKLM\\Soft\\X");
    EXPECT_EQ(list.CountLiveWithKey(), 2);
    EXPECT_EQ(list.CountKeyOnly(), 1);
    EXPECT_EQ(list.CountValues(), 1);
    // Lines use the plain key, not the display key, which the helper gives an extra "HKLM\" in
    // front. Name and data appear just for values, and each line ends with a carriage return and
    // line feed.
    EXPECT_EQ(list.AsText(), "HKLM\\Soft\\X - Obsolete key\r\n"
                             "HKLM\\Soft\\X|Path : C:\\x.exe - Missing file\r\n");

    // Clearing drops the items but keeps the allocated slots for reuse.
    const int capacity = list.Capacity();
    list.Clear();
    EXPECT_EQ(list.Capacity(), capacity);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.CountLiveWithKey(), 0);
    EXPECT_EQ(list.FirstKind(), -1);
    EXPECT_EQ(list.AsText(), "");
}

TEST(RegCleanerDataListTest, SettersChangeOneFieldAndOnlySortKeysUnsort) {
    TRegCleanerDataList list(2);
    list.Add(Item("A"));
    // The three setters that touch compared fields must drop the sorted state, since the item may
    // now belong elsewhere; the other four must keep it.
    struct Case {
        void (TRegCleanerDataList::*set)(int, const std::string&);
        bool unsorts;
    } cases[] = {
        {&TRegCleanerDataList::SetDisplayKey, false},  {&TRegCleanerDataList::SetDateText, false},
        {&TRegCleanerDataList::SetDescription, false}, {&TRegCleanerDataList::SetSeverity, false},
        {&TRegCleanerDataList::SetKey, true},          {&TRegCleanerDataList::SetValueName, true},
        {&TRegCleanerDataList::SetData, true},
    };
    for (const Case& c : cases) {
        list.Sort();
        (list.*c.set)(0, "Z");
        EXPECT_EQ(list.Sorted(), !c.unsorts);
        // Sorted again so that the next check means something: index 1 lies within the capacity
        // but past the single item, and a call for it must change nothing, not even the sorted
        // state.
        list.Sort();
        (list.*c.set)(1, "ignored");
        EXPECT_TRUE(list.Sorted());
    }
    TRegCleanerDataItem item;
    list.Get(0, item);
    // Seven fields, each set to "Z" by its own setter; one that wrote to the wrong field would
    // leave an old value in this string.
    EXPECT_EQ(item.DisplayKey + item.Key + item.ValueName + item.Data + item.DateText +
                  item.Description + item.Severity,
              "ZZZZZZZ");
}

} // namespace
