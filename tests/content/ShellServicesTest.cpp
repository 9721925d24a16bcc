/*
 * Checks that a newly made message record already holds the expected font and scale defaults.
 */
#include <gtest/gtest.h>

#include "ShellServices.h"

TEST(ShellServices, MessageRecordStartsWithTheSettingsDefaults)
{
    const TTextDataRec t;
    EXPECT_FLOAT_EQ(t.FontSpeed, 0.5f);
    EXPECT_EQ(t.FontCount, 5);
    EXPECT_EQ(t.FontTime, 5);
    EXPECT_FLOAT_EQ(t.TopScale, 0.3f);
    EXPECT_FLOAT_EQ(t.FontScale, 0.85f);
}
