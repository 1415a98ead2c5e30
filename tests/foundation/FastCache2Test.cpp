/*
 * Checks a tree-shaped cache that compares keys without regard to case and shrinks itself when
 * full. Add() on a full cache first rebuilds it from the nodes worth keeping, in an order that
 * gives a balanced tree, and then adds the new item. Find() copies the stored item out and counts
 * a hit, and these hits decide which nodes stay.
 */
#include "FastCache2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TDataItem Item(const std::string& key, int status = 2) {
    TDataItem item;
    item.Key = key;
    item.Data.Status = status;
    item.Data.Path = "C:\\" + key;
    item.Hits = 99; // never taken over
    item.NotFound = 1;
    return item;
}

// Adding 1000 gives the numbers used here four digits, so the order of the texts is the order of
// the numbers.
std::string Key(int i) {
    return "k" + std::to_string(1000 + i);
}

// Counts as a lookup and raises the hits of a key it finds, so call it after the checks that
// depend on hits.
bool Has(TFastCache2& cache, const std::string& key) {
    TDataItem found;
    return cache.Find(key, found);
}

TEST(FastCache2Test, RebuildOrderBalancesTheKeptNodes) {
    struct Case {
        int Keep;
        std::vector<std::int32_t> Begins;
    };
    // With seven nodes, 4 goes in first and becomes the root, 6 and 2 follow as its children, and
    // 5, 7, 3 and 1 end up as leaves: three levels.
    const Case cases[] = {
        {4, {3, 4, 2, 1}},
        {7, {4, 6, 5, 7, 2, 3, 1}},
        {400, {201, 301, 251, 276, 264, 270}},
    };
    for (const Case& c : cases) {
        // The fraction is chosen so that maximum times fraction gives Keep again, for example 5 *
        // 0.8 = 4.
        TFastCache2 cache(c.Keep + 1, static_cast<double>(c.Keep) / (c.Keep + 1));
        ASSERT_EQ(cache.KeepCount(), c.Keep);
        const auto& order = cache.RebuildOrder();
        ASSERT_EQ(order.size(), static_cast<std::size_t>(c.Keep));
        EXPECT_TRUE(std::equal(c.Begins.begin(), c.Begins.end(), order.begin())) << c.Keep;
        std::vector<std::int32_t> sorted(order);
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < c.Keep; ++i)
            ASSERT_EQ(sorted[static_cast<std::size_t>(i)], i + 1) << "each position once";
    }
}

TEST(FastCache2Test, FullCacheKeepsTheFirstItemsInABalancedTree) {
    // The sign of the maximum is ignored: -500 means 500, and 80% of that is 400.
    for (const int maximum : {500, -500}) {
        TFastCache2 cache(maximum, 0.8);
        EXPECT_EQ(cache.MaxCount(), 500);
        EXPECT_EQ(cache.KeepCount(), 400);
        // Sorted keys: the tree between rebuilds is a chain.
        for (int i = 0; i < 500; ++i)
            cache.Add(Item(Key(i)));
        EXPECT_EQ(cache.NodeCount(), 500);
        cache.Add(Item(Key(500)));
        // The 501st item finds the cache full: 400 nodes stay and the new one is added.
        EXPECT_EQ(cache.NodeCount(), 401);
        cache.Rebuild(); // keeps the first 400, drops the 401st
        EXPECT_EQ(cache.NodeCount(), 400);
        // Eight levels hold at most 255 nodes and nine hold 511, so nine is the least possible for
        // 400.
        EXPECT_EQ(cache.Depth(), 9);
        EXPECT_FALSE(Has(cache, Key(400)));
        EXPECT_FALSE(Has(cache, Key(500)));
        EXPECT_TRUE(Has(cache, Key(0)));
        EXPECT_TRUE(Has(cache, Key(399)));
    }
}

TEST(FastCache2Test, LookupsCountHitsAndCopyTheStoredItem) {
    TFastCache2 cache(10, 0.5);
    cache.Add(Item("C:\\Windows\\a.dll", 0));
    cache.Add(Item("c:\\windows\\A.DLL", 2)); // the same key: nothing changes
    EXPECT_EQ(cache.NodeCount(), 1);

    TDataItem found = Item("unchanged");
    found.NotFound = 0;
    EXPECT_FALSE(cache.Find("C:\\missing", found));
    EXPECT_EQ(found.NotFound, 1);
    EXPECT_EQ(found.Key, "unchanged");

    for (int hits = 1; hits <= 2; ++hits) {
        ASSERT_TRUE(cache.Find("C:\\WINDOWS\\a.dll", found));
        EXPECT_EQ(found.Key, "C:\\Windows\\a.dll");
        // The second Add() had status 2, but the first item stays as it was stored.
        EXPECT_EQ(found.Data.Status, 0);
        EXPECT_EQ(found.Hits, hits);
        EXPECT_EQ(found.NotFound, 0);
    }
}

TEST(FastCache2Test, AMorePopularNodeTakesTheWeakestKeptPlace) {
    TFastCache2 cache(4, 0.5); // keeps two
    for (const char* key : {"a", "b", "c", "d"})
        cache.Add(Item(key));
    TDataItem found;
    // "b" twice, then "a" twice: "a" stays the weakest kept node.
    for (const char* key : {"b", "b", "a", "a"})
        cache.Find(key, found);
    // Three hits beat the two of "a", so "c" takes its place.
    for (int i = 0; i < 3; ++i)
        cache.Find("c", found);
    cache.Add(Item("e")); // full: rebuilt from "b" and "c" first
    EXPECT_EQ(cache.NodeCount(), 3);
    EXPECT_FALSE(Has(cache, "a"));
    EXPECT_FALSE(Has(cache, "d"));
    ASSERT_TRUE(cache.Find("c", found));
    // Three hits from before the rebuild and this lookup itself.
    EXPECT_EQ(found.Hits, 4) << "kept nodes keep their hits";
    EXPECT_TRUE(Has(cache, "b"));
    EXPECT_TRUE(Has(cache, "e"));
}

} // namespace
