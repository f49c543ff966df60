/*
 * Runs a table of inputs through Trim and compares each result with the expected text.
 */
#include <gtest/gtest.h>

#include "engine/core/Strings.h"

namespace {

TEST(StringsTest, TrimTakesSpacesTabsAndLineBreaksOffBothEndsOnly) {
    struct Case {
        const char* text;
        const char* trimmed;
    };
    // The last row keeps its vertical tabs, although isspace would count them as white space.
    const Case cases[] = {
        {"", ""},           {" \t\r\n", ""},       {"abc", "abc"},          {"  abc", "abc"},
        {"abc \n", "abc"},  {"\t a b \r\n", "a b"}, {"1.5\n", "1.5"},        {"\va\v", "\va\v"},
    };
    for (const Case& c : cases) EXPECT_EQ(Engine::Trim(c.text), c.trimmed) << '"' << c.text << '"';
}

}  // namespace
