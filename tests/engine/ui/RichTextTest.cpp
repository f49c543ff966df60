/*
 * Checks how label markup is split into runs of uniform style, and how link ids are collected
 * beside them. A table of markup strings goes through ParseRichText, and each run's text, bold
 * flag, colour and link number is compared. A run refers to its link by index into the links list,
 * so the two lists are checked together. A second test covers sizes, alpha, the label's own bold
 * and switched-off markup.
 */
#include <gtest/gtest.h>

#include "engine/ui/RichText.h"

using namespace Engine;

namespace {

// link is an index into the parsed links, counted in the order they appear, or -1 for text outside
// any link.
struct RunExpect {
    std::string text;
    bool bold;
    std::string color;  // "" for the label's colour, else hex
    int link;
};

// runs must list every piece of text in order, including the plain pieces between tags.
struct ParseCase {
    const char* name;
    std::string markup;
    std::vector<RunExpect> runs;
    std::vector<std::string> linkIds;
};

// The shift drops the low alpha byte: opaque red 0xFF0000FF becomes 0xFF0000 and prints as
// "#FF0000". Alpha is therefore not compared here.
std::string Hex(Color c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%06X", unsigned(c.ToRGBA8() >> 8));
    return buf;
}

TEST(RichTextTest, ParsesBoldColourAndLinkRanges) {
    const ParseCase cases[] = {
        {"plain", "Hello", {{"Hello", false, "", -1}}, {}},
        {"bold and colour nested",
         "<b><color=#02CE55>Allow now</color></b>, so you will not be distracted",
         {{"Allow now", true, "#02CE55", -1}, {", so you will not be distracted", false, "", -1}},
         {}},
        {"links with quoted and bare ids",
         "Read <link=\"https://a.example/terms\">Terms</link> and <link=privacy>Privacy</link>.",
         {{"Read ", false, "", -1}, {"Terms", false, "", 0}, {" and ", false, "", -1}, {"Privacy", false, "", 1},
          {".", false, "", -1}},
         {"https://a.example/terms", "privacy"}},
        {"colour inside a link", "<link=x>a<color=red>b</color></link>",
         {{"a", false, "", 0}, {"b", false, "#FF0000", 0}}, {"x"}},
        {"unknown and malformed tags stay as text", "1 < 2 <u>x</u> <color=#zz>y</color> </b>",
         {{"1 < 2 <u>x</u> <color=#zz>y</color> </b>", false, "", -1}}, {}},
        {"unclosed tags run to the end", "<b>bold <color=#112233>tail", {{"bold ", true, "", -1}, {"tail", true, "#112233", -1}}, {}},
        {"italic is accepted and ignored", "<i>slanted</i>", {{"slanted", false, "", -1}}, {}},
    };
    for (const auto& c : cases) {
        // false means the label itself is not bold, so bold in the result comes from tags.
        RichText rt = ParseRichText(c.markup, false);
        // Asserted because the loop indexes rt.runs by the expected count; a shorter result would
        // be read out of range.
        ASSERT_EQ(rt.runs.size(), c.runs.size()) << c.name;
        for (std::size_t i = 0; i < c.runs.size(); ++i) {
            const TextRun& r = rt.runs[i];
            EXPECT_EQ(r.text, c.runs[i].text) << c.name << " run " << i;
            EXPECT_EQ(r.bold, c.runs[i].bold) << c.name << " run " << i;
            // A run without its own colour compares as "", so inheriting the label's colour is
            // distinct from setting one.
            EXPECT_EQ(r.hasColor ? Hex(r.color) : "", c.runs[i].color) << c.name << " run " << i;
            EXPECT_EQ(r.link, c.runs[i].link) << c.name << " run " << i;
        }
        ASSERT_EQ(rt.links.size(), c.linkIds.size()) << c.name;
        for (std::size_t i = 0; i < c.linkIds.size(); ++i) EXPECT_EQ(rt.links[i].id, c.linkIds[i]) << c.name;
    }
}

TEST(RichTextTest, SizesAlphaAndDisabledMarkup) {
    RichText rt = ParseRichText("<size=150%>big</size><size=20>small</size><color=#FF000080>half</color>", true);
    ASSERT_EQ(rt.runs.size(), 3u);
    // A percentage goes to sizeScale, so 150% is 1.5, while a bare number goes to size.
    EXPECT_FLOAT_EQ(rt.runs[0].sizeScale, 1.5f);
    EXPECT_FLOAT_EQ(rt.runs[1].size, 20.0f);
    // The last two hex digits, 80, are alpha: 0x80 = 128 out of 255.
    EXPECT_NEAR(rt.runs[2].color.a, 128 / 255.0f, 1e-4f);
    EXPECT_TRUE(rt.runs[0].bold);  // the label's own bold applies throughout
    EXPECT_EQ(rt.PlainText(), "bigsmallhalf");

    // The third argument turns markup off, so the tags remain as literal text in a single run.
    RichText off = ParseRichText("<b>x</b>", false, false);
    ASSERT_EQ(off.runs.size(), 1u);
    EXPECT_EQ(off.runs[0].text, "<b>x</b>");
}

}  // namespace
