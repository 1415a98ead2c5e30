/*
 * Checks that FormatSystemMessage gives known codes their text with its trailing CR LF, and
 * unknown or negative codes an empty string.
 */
#include "SystemMessages.h"

#include <gtest/gtest.h>

TEST(SystemMessages, KnownCodesHaveTheSystemsTextOthersNone) {
    EXPECT_EQ(win::FormatSystemMessage(5), "Access is denied.\r\n");
    EXPECT_EQ(win::FormatSystemMessage(1011),
              "The configuration registry key could not be opened.\r\n");
    EXPECT_EQ(win::FormatSystemMessage(987654), "");
    EXPECT_EQ(win::FormatSystemMessage(-5000), "");
}
