/*
 * Checks the ordering rules for registry entries and the list built on them. CompareKeyPaths and
 * CompareValueEntries treat different spellings of one entry as equal, and the list's searching,
 * sorting and removal of duplicates follow the same rules. Deleting only marks a slot, so Count
 * still includes it while UsedCount does not. Searching may reorder the list, so an index is good
 * only until the next operation that sorts.
 */
#include "RegDataList.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

// Reduces a comparison result to -1, 0 or 1, because the tests rely on its sign and not on its
// size.
int Sign(int v) {
    return (v > 0) - (v < 0);
}

// Paths compare trimmed, in upper case and with a closing "\" implied. "A" against "A B" compares
// "\" (0x5C) with a space (0x20), so "A" comes later. An empty path gets no implied "\": with it,
// the path would sort after "A" (0x41) and not before.
TEST(RegDataListTest, KeyPathOrder) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"HKEY_CURRENT_USER\\Software", "hkey_current_user\\software\\", 0},
        {" A", "a", 0},
        {"A\\", "a  ", 0},
        {"", "", 0},
        {"", "A", -1},
        {"A", "B", -1},
        // The implied "\" sorts a key before its longer siblings' names.
        {"A", "A B", 1},
        {"A\\B", "A_", -1},
        // Folding is to upper case: "_" lies above the letters.
        {"_", "a", 1},
        // Only ASCII letters fold.
        {"\xC4", "\xE4", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sign(CompareKeyPaths(c.a, c.b)), c.sign) << c.a << " | " << c.b;
        // Swapping the arguments must turn the sign round, which sorting depends on.
        EXPECT_EQ(Sign(CompareKeyPaths(c.b, c.a)), -c.sign) << c.b << " | " << c.a;
        EXPECT_EQ(SameKeyPath(c.a, c.b), c.sign == 0);
    }
}

// The names "" and "@" both stand for a key's default value and compare equal. Names and data are
// compared without outer spaces, and data counts only when the names are equal.
TEST(RegDataListTest, ValueEntryOrder) {
    struct Case {
        const char *nameA, *nameB, *dataA, *dataB;
        int sign;
    } cases[] = {
        {"", "@", "x", "x", 0},       {" Name ", "NAME", " d", "d ", 0},
        {"\xC4", "\xE4", "", "", -1}, {"a", "b", "z", "a", -1}, // the names decide first
        {"a", "a", "1", "2", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sign(CompareValueEntries(c.nameA, c.nameB, c.dataA, c.dataB)), c.sign)
            << c.nameA << " | " << c.nameB;
}

// A full list grows to capacity + capacity / 2 in whole numbers, but by at least one slot: 1 gives
// 2, 9 gives 13 and 15 gives 22.
TEST(RegDataListTest, GrowsByHalf) {
    struct Case {
        int created;
        std::vector<int> capacities;
    } cases[] = {{0, {1, 2, 3, 4, 6, 9, 13}}, {10, {10, 15, 22, 33}}};
    for (const Case& c : cases) {
        TRegDataList list(c.created);
        std::vector<int> seen{list.Capacity()};
        while (seen.size() < c.capacities.size()) {
            list.Add("K" + std::to_string(list.Count()), "", "");
            if (list.Capacity() != seen.back()) seen.push_back(list.Capacity());
        }
        EXPECT_EQ(seen, c.capacities);
    }
}

TEST(RegDataListTest, EmptyKeyPathsAndOutOfRangeSlots) {
    TRegDataList list;
    list.Add("", "v", "d");
    list.AddKey("");
    EXPECT_EQ(list.Count(), 0);
    list.Add("K", "v", "d");
    // With one entry, index 1 is the first slot past the end. Such reads return an empty item
    // marked as deleted, so a loop that skips deleted items skips these too.
    for (int index : {-1, 1, 100}) {
        TRegDataItem item = list.GetItem(index);
        EXPECT_TRUE(item.Deleted);
        EXPECT_FALSE(item.KeyOnly);
        EXPECT_TRUE(item.KeyPath.empty() && item.ValueName.empty() && item.Data.empty());
    }
    list.Delete(5); // ignored
    EXPECT_EQ(list.UsedCount(), 1);
}

TEST(RegDataListTest, FindsRegardlessOfTrailingSlashAndCase) {
    TRegDataList list;
    list.Add("HKEY_LOCAL_MACHINE\\Software\\B", "Path", "C:\\b");
    list.Add("HKEY_LOCAL_MACHINE\\Software\\A", "", "default");
    list.AddKey("HKEY_LOCAL_MACHINE\\Software\\C");

    // B was added first, at index 0, but is found at 1: the search sorts the list before looking.
    EXPECT_EQ(list.IndexOf({"hkey_local_machine\\software\\b\\", "path", "c:\\B"}), 1); // A, B, C
    EXPECT_TRUE(list.Contains({"HKEY_LOCAL_MACHINE\\Software\\A\\", "@", "default"}));
    // A key added without a value is found as an entry with empty name and data.
    EXPECT_TRUE(list.Contains({"HKEY_LOCAL_MACHINE\\Software\\C", "", ""}));
    EXPECT_FALSE(list.Contains({"HKEY_LOCAL_MACHINE\\Software\\B", "Path", "C:\\c"}));

    const int index = list.IndexOf({"HKEY_LOCAL_MACHINE\\Software\\B", "Path", "C:\\b"});
    // Delete keeps the slot, so Count stays 3, but the order no longer holds and the next search
    // has to sort again.
    list.Delete(index);
    EXPECT_FALSE(list.Sorted());
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.UsedCount(), 2);
    EXPECT_EQ(list.IndexOf({"HKEY_LOCAL_MACHINE\\Software\\B", "Path", "C:\\b"}), -1);
}

// The second, third and fourth entries are one entry in three spellings, so two of them go and 5
// slots leave 3 live ones. The survivor keeps the spelling that was added first.
TEST(RegDataListTest, RemoveDuplicatesKeepsTheFirstAdded) {
    TRegDataList list;
    list.AddKey("K\\Sub");
    list.Add("K", "", "x");
    list.Add("K\\", "@", " x ");
    list.Add("k", "", "X");
    list.Add("K", "other", "x");
    list.RemoveDuplicates();
    EXPECT_EQ(list.Count(), 5);
    EXPECT_EQ(list.UsedCount(), 3);
    EXPECT_FALSE(list.Sorted());

    std::vector<TRegDataItem> live;
    for (int i = 0; i < list.Count(); ++i)
        if (!list.GetItem(i).Deleted) live.push_back(list.GetItem(i));
    ASSERT_EQ(live.size(), 3u);
    // "K" comes before "K\Sub" although it was added later, so the live items are in sorted order
    // even though Sorted() is false.
    EXPECT_EQ(live[0].KeyPath, "K");
    EXPECT_EQ(live[0].ValueName, "");
    EXPECT_EQ(live[0].Data, "x");
}

// Many entries with repeats in varied spellings: after RemoveDuplicates the
// list holds exactly one entry per distinct entry, and every one is found.
TEST(RegDataListTest, LargeListsSortFindAndDeduplicate) {
    // A fixed seed gives the same entries on each run.
    std::mt19937 random(7);
    const char* spellings[] = {"HKEY_CURRENT_USER\\Software\\", "hkey_current_user\\SOFTWARE\\",
                               " HKEY_CURRENT_USER\\Software\\"};
    auto less = [](const TRegDataItem& a, const TRegDataItem& b) {
        return TRegDataList::CompareItems(a, b) < 0;
    };
    // The set uses the list's own comparison, so both agree on what counts as one entry.
    std::set<TRegDataItem, decltype(less)> distinct(less);
    TRegDataList list(0);
    for (int i = 0; i < 3000; ++i) {
        const int key = static_cast<int>(random() % 300);
        const int value = static_cast<int>(random() % 4);
        TRegDataItem item;
        item.KeyPath = spellings[random() % 3] + ("Key" + std::to_string(key));
        if (random() % 2) item.KeyPath += "\\";
        item.ValueName = value == 0 ? (random() % 2 ? "" : "@") : "v" + std::to_string(value);
        // The data follows from the key number, so key and name alone tell entries apart: at most
        // 300 * 4 = 1200 distinct ones among 3000 added.
        item.Data = "data" + std::to_string(key % 7);
        list.Add(item.KeyPath, item.ValueName, item.Data);
        distinct.insert(item);
    }
    list.Sort();
    for (int i = 1; i < list.Count(); ++i)
        ASSERT_LE(TRegDataList::CompareItems(list.GetItem(i - 1), list.GetItem(i)), 0);
    list.RemoveDuplicates();
    EXPECT_EQ(list.UsedCount(), static_cast<int>(distinct.size()));
    for (const TRegDataItem& item : distinct)
        ASSERT_TRUE(list.Contains(item)) << item.KeyPath;
}

TEST(RegDataListTest, AssignAppendsLiveItems) {
    TRegDataList source;
    source.Add("A", "v", "1");
    source.AddKey("B");
    source.Add("C", "w", "2");
    source.Delete(2);
    TRegDataList target;
    target.Add("Z", "", "");
    // Assign adds behind what the target already holds: "Z" stays at 0, "A" and "B" follow at 1
    // and 2, and the deleted "C" is not copied.
    target.Assign(source);
    ASSERT_EQ(target.Count(), 3);
    EXPECT_EQ(target.GetItem(1).KeyPath, "A");
    EXPECT_TRUE(target.GetItem(2).KeyOnly);
    target.Clear();
    EXPECT_EQ(target.Count(), 0);
    EXPECT_EQ(target.Capacity(), 10);
}

} // namespace

// A list given itself appends each of its live items once, and returns.
TEST(RegDataListTest, AssignOfItselfAppendsItsItemsOnce) {
    TRegDataList list;
    list.Add("A", "v", "1");
    list.AddKey("B");
    list.Add("C", "w", "2");
    list.Delete(2);
    // The list grows while it is being read, so only the slots present at the start may be copied.
    // Three slots with two live items become five slots with four live items, and the copies sit
    // at 3 and 4.
    list.Assign(list);
    ASSERT_EQ(list.Count(), 5);
    EXPECT_EQ(list.UsedCount(), 4);
    EXPECT_EQ(list.GetItem(3).KeyPath, "A");
    EXPECT_EQ(list.GetItem(3).Data, "1");
    EXPECT_TRUE(list.GetItem(4).KeyOnly);
}
