/*
 * Checks through one cache that keys match in any case, that a miss empties the caller's text, and
 * that an empty result still counts as a hit.
 */
#include "FunctionCacherUnit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FunctionCacherTest, KeysAreFoundInAnyCaseAndEmptyResultsAreKept) {
    TFunctionCacher cacher;
    std::string value = "stale";
    EXPECT_FALSE(cacher.Lookup(".txt", value));
    EXPECT_EQ(value, "");
    cacher.Store(".TXT", "C:\\Tools\\Edit.exe");
    cacher.Store(".none", ""); // a miss is remembered too
    EXPECT_TRUE(cacher.Lookup(".txt", value));
    EXPECT_EQ(value, "C:\\Tools\\Edit.exe");
    EXPECT_TRUE(cacher.Lookup(".NONE", value));
    EXPECT_EQ(value, "");
    // A third spelling replaces the first entry, so the count stays 2.
    cacher.Store(".Txt", "C:\\Other.exe");
    EXPECT_EQ(cacher.Count(), 2);
    EXPECT_TRUE(cacher.Lookup(".txt", value));
    EXPECT_EQ(value, "C:\\Other.exe");
}

} // namespace
