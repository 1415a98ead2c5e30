/*
 * Checks three small containers at their edges: a list of pointer pairs, a list of integers and a
 * stack of strings. Each test fills a container, reads it back, and then asks for things that are
 * not there. Such requests give a neutral answer (null pointers, -1 or an empty string) instead of
 * raising.
 */
#include "DualPointerList.h"
#include "IntList.h"
#include "StringStack.h"

#include <gtest/gtest.h>

TEST(TDualPointerList, PairsAndOwnTextCopies) {
    TDualPointerList list;
    int control1 = 0, control2 = 0, plain = 0;
    std::string text = "Name is empty";
    list.AddText(text, &control1);
    list.Add(&plain, &control2);
    text = "changed"; // the list keeps its own copy
    ASSERT_EQ(list.Count(), 2);
    const TDualPointerPair first = list.GetPair(0);
    EXPECT_EQ(*static_cast<std::string*>(first.First), "Name is empty");
    EXPECT_EQ(first.Second, &control1);
    EXPECT_EQ(list.GetPair(1).First, &plain);
    EXPECT_EQ(list.GetPair(1).Second, &control2);
    // -1 and 2 lie just outside the valid indexes 0 and 1.
    for (int index : {-1, 2}) {
        EXPECT_EQ(list.GetPair(index).First, nullptr);
        EXPECT_EQ(list.GetPair(index).Second, nullptr);
    }
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.GetPair(0).First, nullptr);
}

TEST(TIntList, GrowsAndReadsBadIndexesAsMinusOne) {
    TIntList list(0);
    EXPECT_EQ(list.Get(0), -1);
    // -1 is also what Get returns for a bad index, so it must not count as a stored value.
    EXPECT_FALSE(list.Contains(-1));
    EXPECT_FALSE(list.Contains(0)); // empty slots are not values
    list.Add(7);
    EXPECT_EQ(list.Capacity(), 100);
    // With the 7 this makes 101 values, one more than the capacity of 100, which forces the step
    // to 200.
    for (int i = 1; i <= 100; ++i)
        list.Add(i * 10);
    EXPECT_EQ(list.Count(), 101);
    EXPECT_EQ(list.Capacity(), 200);
    EXPECT_EQ(list.Get(0), 7);
    EXPECT_EQ(list.Get(100), 1000);
    EXPECT_EQ(list.Get(101), -1);
    EXPECT_EQ(list.Get(-1), -1);
    EXPECT_TRUE(list.Contains(500));
    EXPECT_FALSE(list.Contains(505));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
    EXPECT_FALSE(list.Contains(7));
    EXPECT_EQ(TIntList(-5).Capacity(), 100);
}

TEST(TStringStack, LastInFirstOut) {
    TStringStack stack(0);
    EXPECT_EQ(stack.Pop(), "");
    EXPECT_EQ(stack.Count(), 0);
    for (int i = 0; i < 150; ++i)
        stack.Push("key" + std::to_string(i));
    EXPECT_EQ(stack.Count(), 150);
    // ASSERT stops at the first wrong value, as all later ones would be off too.
    for (int i = 149; i >= 0; --i)
        ASSERT_EQ(stack.Pop(), "key" + std::to_string(i));
    EXPECT_EQ(stack.Count(), 0);
    EXPECT_EQ(stack.Pop(), "");
    stack.Push("again");
    EXPECT_EQ(stack.Pop(), "again");
}
