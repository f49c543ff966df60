// TW_ASSERT is compiled into every build that has the tests: a broken invariant stops the
// program and names the condition, the message and the place.
#include <gtest/gtest.h>

#include "engine/core/Assert.h"

namespace {

int CheckedIndex(int index, int size) {
    TW_ASSERT(index >= 0 && index < size, "index inside the list");
    return index;
}

TEST(AssertDeathTest, AFailedCheckAbortsNamingTheConditionAndTheMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(CheckedIndex(3, 3), "assertion failed: index >= 0 && index < size \\(index inside the list\\)");
    EXPECT_DEATH(CheckedIndex(-1, 3), "AssertTest.cpp:[0-9]+");
}

TEST(AssertDeathTest, AHoldingCheckLetsTheProgramGoOn) { EXPECT_EQ(CheckedIndex(2, 3), 2); }

}  // namespace
