/*
 * Checks how TPerlre compiles a pattern, keeps a subject and steps through matches. Match takes
 * pattern and subject in one call, while SetRegEx, SetSubject and repeated MatchNext calls walk
 * through one subject using state kept in the object. Errors in the pattern, or a missing one,
 * arrive as EPerlRe, but a match that runs into a limit counts as no match. Some tests run with
 * and without study, as both must give the same answer.
 */
#include "Perlre.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(PerlreTest, MatchesCaseInsensitivelyWhenAsked) {
    TPerlre caseless(true, PerlreCaseless);
    EXPECT_TRUE(caseless.Match("^hello", "Hello World"));
    TPerlre exact(true, 0);
    EXPECT_FALSE(exact.Match("^hello", "Hello World"));
    EXPECT_TRUE(exact.Match("^Hello", "Hello World"));
}

TEST(PerlreTest, BadPatternRaisesWithTheEngineText) {
    TPerlre re(true, PerlreCaseless);
    try {
        re.SetRegEx("(abc");
        FAIL() << "no exception";
    } catch (const EPerlRe& e) {
        const std::string message = e.what();
        // A result of 0 from rfind means that the text starts with the prefix. The prefix is 8
        // characters long, so a size above 8 shows that text from the engine follows it.
        EXPECT_EQ(message.rfind("Perlre: ", 0), 0u) << message;
        EXPECT_GT(message.size(), 8u);
    }
    // The failed pattern is gone: matching now has no pattern.
    re.SetSubject("abc");
    EXPECT_THROW(re.MatchNext(), EPerlRe);
}

TEST(PerlreTest, MatchingWithoutPatternRaises) {
    TPerlre re;
    re.SetSubject("abc");
    try {
        re.MatchNext();
        FAIL() << "no exception";
    } catch (const EPerlRe& e) {
        EXPECT_STREQ(e.what(), "Perlre: no regex defined");
    }
}

TEST(PerlreTest, MatchNextStepsThroughTheSubject) {
    TPerlre re(false, 0);
    re.SetRegEx("\\d+");
    re.SetSubject("a1b22c333");
    std::vector<std::string> found;
    while (re.MatchNext())
        found.push_back(re.Subject().substr(re.MatchStart(), re.MatchEnd() - re.MatchStart()));
    EXPECT_EQ(found, (std::vector<std::string>{"1", "22", "333"}));

    // Reset forgets the position but keeps pattern and subject: the next match is again the "1" at
    // offset 1.
    re.Reset();
    EXPECT_EQ(re.LastResult(), -1);
    EXPECT_TRUE(re.MatchNext());
    EXPECT_EQ(re.MatchStart(), 1u);
}

TEST(PerlreTest, LoopOverEmptyMatchesEnds) {
    TPerlre re;
    re.SetRegEx("x*");
    re.SetSubject("abc");
    int matches = 0;
    // The cap of 100 ends the loop should an empty match ever fail to move forward.
    while (re.MatchNext() && matches < 100)
        ++matches;
    EXPECT_EQ(matches, 4); // before a, b, c and at the end
}

TEST(PerlreTest, SubjectEndsAtItsFirstZeroByte) {
    TPerlre re;
    EXPECT_FALSE(re.Match("b", std::string("a\0b", 3)));
    EXPECT_TRUE(re.Match("a$", std::string("a\0b", 3)));
}

TEST(PerlreTest, CatastrophicBacktrackingGivesUpAsNoMatch) {
    // The closing "b" makes "$" fail for each way of splitting the run of "a", which is what
    // drives the backtracking up.
    const std::string subject = std::string(5000, 'a') + "b";
    for (bool study : {false, true}) {
        TPerlre re(study, PerlreCaseless);
        EXPECT_FALSE(re.Match("(a+)+$", subject)) << "study " << study;
        EXPECT_FALSE(re.Match("^(\\w+\\s?)*$", std::string(3000, 'x') + "!")) << "study " << study;
        // The object stays usable after a limit was reached.
        EXPECT_TRUE(re.Match("a+b$", subject)) << "study " << study;
    }
}

// The subject has 100001 characters, and the group repeats up to 100000 times, so a long subject
// alone must not run into the limits.
TEST(PerlreTest, LongSubjectsStillMatch) {
    std::string subject;
    for (int i = 0; i < 50000; ++i)
        subject += "ab";
    subject += "c";
    for (bool study : {false, true}) {
        TPerlre re(study, PerlreCaseless);
        EXPECT_TRUE(re.Match("^(a|b)*c$", subject)) << "study " << study << " " << re.ErrorText();
        EXPECT_TRUE(re.Match("^(?:AB)+C", subject)) << "study " << study << " " << re.ErrorText();
    }
}
