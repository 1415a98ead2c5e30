/*
 * Checks the string list in its unsorted and sorted modes, and its conversion to and from text
 * with line breaks. Sorting changes what the other calls may do: Add then chooses the position
 * itself and applies the duplicates setting, while Insert and Put raise. Several tests build on
 * the list left by earlier steps, so the expected indexes depend on the order of the calls.
 */
#include "StringList.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> Lines(const TStringList& list) {
    return {list.begin(), list.end()};
}

} // namespace

TEST(TStringList, UnsortedKeepsOrderAndObjects) {
    TStringList list;
    int object = 0;
    EXPECT_EQ(list.Add("b"), 0);
    EXPECT_EQ(list.AddObject("a", &object), 1);
    EXPECT_EQ(list.AddIntObject("b", -7), 2);
    list.Insert(0, "first");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"first", "b", "a", "b"}));
    // The insert at 0 moved every line down by one, and the attached objects moved with them.
    EXPECT_EQ(list.Objects(2), &object);
    EXPECT_EQ(list.IntObject(3), -7);
    EXPECT_EQ(list.IndexOf("B"), 1); // case-insensitive by default
    EXPECT_EQ(list.IndexOfObject(&object), 2);
    list.Delete(1);
    EXPECT_EQ(list.IndexOf("B"), 2);
    list.Exchange(0, 2);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"b", "a", "first"}));
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf("B"), -1);
}

TEST(TStringList, BadIndexesRaise) {
    TStringList list;
    list.Add("x");
    EXPECT_THROW(list.Get(1), EStringListError);
    EXPECT_THROW(list.Get(-1), EStringListError);
    EXPECT_THROW(list.Delete(1), EStringListError);
    EXPECT_THROW(list.Insert(2, "y"), EStringListError);
    // An index equal to the count is allowed and appends.
    EXPECT_NO_THROW(list.Insert(1, "y"));
}

TEST(TStringList, SortedFindIsCaseInsensitiveAndHandlesDuplicates) {
    TStringList list;
    for (const char* s : {"Zeta", "alpha", "Beta", "\xC9t\xE9", "gamma"})
        list.Add(s);
    list.SetSorted(true);
    EXPECT_EQ(Lines(list),
              (std::vector<std::string>{"alpha", "Beta", "gamma", "Zeta", "\xC9t\xE9"}));

    int index = -1;
    EXPECT_TRUE(list.Find("BETA", index));
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(list.Find("\xE9T\xC9", index)); // the 1252 case rule
    EXPECT_EQ(index, 4);
    // A failed Find still sets the index: "delta" belongs between Beta at 1 and gamma at 2.
    EXPECT_FALSE(list.Find("delta", index));
    EXPECT_EQ(index, 2); // where it would go
    EXPECT_EQ(list.IndexOf("ZETA"), 3);

    // Ignored duplicates report the line already there.
    EXPECT_EQ(list.Add("ALPHA"), 0);
    EXPECT_EQ(list.Count(), 5);
    EXPECT_EQ(list.Add("delta"), 2);
    // A position or text chosen by the caller could break the order, so both calls raise on a
    // sorted list.
    EXPECT_THROW(list.Insert(0, "x"), EStringListError);
    EXPECT_THROW(list.Put(0, "x"), EStringListError);

    list.SetDuplicates(TDuplicates::dupError);
    EXPECT_THROW(list.Add("Gamma"), EStringListError);

    list.SetDuplicates(TDuplicates::dupAccept);
    // "delta" moved gamma to 3, so the equal line lands at 4.
    EXPECT_EQ(list.Add("Gamma"), 4); // after the equal line
    EXPECT_TRUE(list.Find("GAMMA", index));
    EXPECT_EQ(index, 3); // the first equal line
}

TEST(TStringList, LocaleOrderPutsPunctuationBeforeLetters) {
    TStringList list;
    for (const char* s : {"b", "_x", "a", "B", "A", "1"})
        list.Add(s);
    list.SetDuplicates(TDuplicates::dupAccept);
    list.SetSorted(true);
    // Plain byte order would put A and B before _x and the small letters last.
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"1", "_x", "a", "A", "b", "B"}));
    list.SetCaseSensitive(true); // lower case first among texts equal but for case
    // While case was ignored "a" and "A" were equal; now each is found at its own index.
    EXPECT_EQ(list.IndexOf("A"), 3);
    EXPECT_EQ(list.IndexOf("a"), 2);
}

TEST(TStringList, TextJoinsWithCrLfAndSplitsEveryBreak) {
    TStringList list;
    list.SetText("one\r\ntwo\nthree\rfour\r\n\r\nsix");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"one", "two", "three", "four", "", "six"}));
    // Every line gets a CR LF, the last one too, so text without a final break does not come back
    // unchanged.
    EXPECT_EQ(list.Text(), "one\r\ntwo\r\nthree\r\nfour\r\n\r\nsix\r\n");

    // A break ends a line and does not open another: "a\r\n" is one line, and "\r\n" is one empty
    // line.
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},           {"\r\n", {""}},
        {"a\r\n", {"a"}},   {"a\n\r", {"a", ""}}, // LF then CR is two breaks
        {"\n\n", {"", ""}}, {"a\r", {"a"}},
    };
    for (const auto& c : cases) {
        list.SetText(c.text);
        EXPECT_EQ(Lines(list), c.lines);
    }
}

TEST(TStringList, SetTextOnASortedListSorts) {
    TStringList list;
    list.SetSorted(true);
    list.SetText("b\r\na\r\nB\r\n");
    // "B" equals "b" when case is ignored, so the default duplicates setting drops it.
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "b"}));
}

TEST(TStringList, CustomSortMovesObjectsAlong) {
    TStringList list;
    list.AddIntObject("ccc", 3);
    list.AddIntObject("a", 1);
    list.AddIntObject("bb", 2);
    list.CustomSort([](const TStringList& l, int a, int b) {
        // The sizes are cast before subtracting because unsigned values would wrap: 2 - 3 must
        // give -1.
        return static_cast<int>(l[a].size()) - static_cast<int>(l[b].size());
    });
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "bb", "ccc"}));
    EXPECT_EQ(list.IntObject(0), 1);
    EXPECT_EQ(list.IntObject(2), 3);
}
