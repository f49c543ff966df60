#include <gtest/gtest.h>

#include <string>

#include "foundation/Json.h"

using ZorbetUtils::Json;
using ZorbetUtils::JsonDict;
using ZorbetUtils::JsonError;
using ZorbetUtils::JsonList;
using ZorbetUtils::JsonValue;

namespace {

TEST(JsonReader, ReadsTheDocumentedExampleObject) {
    JsonValue v = Json::Deserialize(R"({"a": 1, "b": 2.0, "c": [true, null], "d": "x"})");
    ASSERT_TRUE(v.IsDict());
    ASSERT_EQ(v.Size(), 4u);
    ASSERT_TRUE(v["a"].IsInteger());
    EXPECT_EQ(v["a"].AsInteger(), 1);
    ASSERT_TRUE(v["b"].IsFloat());
    EXPECT_EQ(v["b"].AsFloat(), 2.0);
    ASSERT_TRUE(v["c"].IsList());
    ASSERT_EQ(v["c"].Size(), 2u);
    EXPECT_TRUE(v["c"][0].IsBool());
    EXPECT_TRUE(v["c"][0].AsBool());
    EXPECT_TRUE(v["c"][1].IsNull());
    ASSERT_TRUE(v["d"].IsString());
    EXPECT_EQ(v["d"].AsString(), "x");
}

TEST(JsonReader, CutShortOrBrokenContainersReadAsNull) {
    const char* cases[] = {
        R"({"a": 1, "b": 2)",      // closing brace missing
        R"({"a": {"b": 1})",       // inner object closed, outer not
        R"([1, 2, 3)",             // closing bracket missing
        R"({"a" 1})",              // no colon after the key
        R"([1, bogus, 2])",        // an unknown word inside an array
        R"({"a": [1, 2})",         // array never closed
        "",                        // empty text
        "   \n\t ",                // white space only
        "nothing",                 // a word that is not a literal
        R"(})",                    // an object end alone
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(Json::Deserialize(text).IsNull());
    }
    EXPECT_TRUE(Json::Deserialize(static_cast<const char*>(nullptr)).IsNull());
}

TEST(JsonReader, NumbersAreIntegersUnlessTheyHoldADecimalPoint) {
    struct Case {
        const char* text;
        JsonValue expected;
    };
    const Case cases[] = {
        {"0", JsonValue(0)},
        {"-17", JsonValue(-17)},
        {"9223372036854775807", JsonValue(9223372036854775807LL)},
        {"9223372036854775808", JsonValue(0)},  // out of range: 0
        {"1e5", JsonValue(0)},                  // exponent without a point: the integer 0
        {"2E3", JsonValue(0)},
        {"1.0e5", JsonValue(100000.0)},         // with a point the exponent counts
        {"-2.5E-1", JsonValue(-0.25)},
        {"3.", JsonValue(3.0)},
        {"1.2.3", JsonValue(0.0)},              // does not parse: 0 of the float type
        {"12abc", JsonValue(0)},
        {"-", JsonValue(0)},
        {"5-", JsonValue(-5)},                  // trailing sign
        {"00012", JsonValue(12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        JsonValue v = Json::Deserialize(c.text);
        EXPECT_EQ(v.GetType(), c.expected.GetType());
        EXPECT_EQ(v, c.expected);
    }
    // Inside a container the number ends at the delimiter.
    JsonValue list = Json::Deserialize("[1e5,2.5e1,-3]");
    EXPECT_EQ(list, JsonValue(JsonList{JsonValue(0), JsonValue(25.0), JsonValue(-3)}));
}

TEST(JsonReader, DecodesEscapes) {
    struct Case {
        const char* text;
        std::string expected;
    };
    const Case cases[] = {
        {R"("a\"b\\c\/d")", "a\"b\\c/d"},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC"},  // A, e-acute, euro sign
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},            // a surrogate pair joins
        {R"("\ud83dx")", "\xEF\xBF\xBDx"},                      // lone surrogate: U+FFFD
        {R"("a\qb")", "ab"},                                    // unknown escape dropped
        {R"("unterminated)", "unterminated"},                   // ends at the end of the text
        {"\"caf\xC3\xA9\"", "caf\xC3\xA9"},                     // raw UTF-8 kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        JsonValue v = Json::Deserialize(c.text);
        ASSERT_TRUE(v.IsString());
        EXPECT_EQ(v.AsString(), c.expected);
    }
    std::string withNul = Json::Deserialize(R"("a\u0000b")").AsString();
    EXPECT_EQ(withNul, std::string("a\0b", 3));
}

TEST(JsonReader, BadUnicodeEscapeFailsVisibly) {
    const char* cases[] = {R"("\u12G4")", R"({"k": "\uzzzz"})", R"(["\u12)", R"("\ud83d\uXYZW")"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        try {
            Json::Deserialize(text);
            ADD_FAILURE() << "no error";
        } catch (const JsonError& e) {
            EXPECT_NE(std::string(e.what()).find("\\u escape"), std::string::npos) << e.what();
        }
    }
}

TEST(JsonReader, RepeatedKeyKeepsTheLaterValue) {
    JsonValue v = Json::Deserialize(R"({"k": 1, "other": true, "k": "second"})");
    ASSERT_TRUE(v.IsDict());
    EXPECT_EQ(v.Size(), 2u);
    EXPECT_EQ(v["k"], JsonValue("second"));
}

TEST(JsonReader, DeepNestingFailsWithAnErrorInsteadOfOverflowingTheStack) {
    for (char open : {'[', '{'}) {
        std::string text(100000, open);
        if (open == '{') {
            // "{" needs a key before the next "{": {"a":{"a":...
            text.clear();
            for (int i = 0; i < 100000; ++i) text += "{\"a\":";
        }
        try {
            Json::Deserialize(text);
            ADD_FAILURE() << "no error for " << open;
        } catch (const JsonError& e) {
            EXPECT_NE(std::string(e.what()).find("nested deeper than 512"), std::string::npos) << e.what();
        }
    }
    // The limit itself is still read.
    std::string ok = std::string(Json::MaxDepth, '[') + std::string(Json::MaxDepth, ']');
    JsonValue v = Json::Deserialize(ok);
    ASSERT_TRUE(v.IsList());
    EXPECT_EQ(v.Size(), 1u);
}

TEST(JsonReader, FollowsTheLenientTokenRules) {
    // Commas are skipped wherever they stand; the rest of the text after the value is ignored.
    EXPECT_EQ(Json::Deserialize("[,1,,2,]"), JsonValue(JsonList{JsonValue(1), JsonValue(2)}));
    EXPECT_EQ(Json::Deserialize("{,\"a\":1,}"), JsonValue(JsonDict{{"a", JsonValue(1)}}));
    EXPECT_EQ(Json::Deserialize("[1] trailing garbage {"), JsonValue(JsonList{JsonValue(1)}));
    // Unicode white space counts as white space, between tokens and at the end of a number.
    EXPECT_EQ(Json::Deserialize("\xC2\xA0[\xE2\x80\x83" "7\xE3\x80\x80]"), JsonValue(JsonList{JsonValue(7)}));
    // A value that is not a value (an object end in value position) reads as null.
    EXPECT_TRUE(Json::Deserialize("[true, false, null]") ==
                JsonValue(JsonList{JsonValue(true), JsonValue(false), JsonValue()}));
    // A stray colon in an array is a null element, and reading goes on past it.
    EXPECT_EQ(Json::Deserialize("[:]"), JsonValue(JsonList{JsonValue()}));
    EXPECT_EQ(Json::Deserialize("[1 : 2]"), JsonValue(JsonList{JsonValue(1), JsonValue(), JsonValue(2)}));
    EXPECT_TRUE(Json::Deserialize("[:").IsNull());
    // A stray colon in an object is read as the start of a key.
    EXPECT_TRUE(Json::Deserialize(R"({"a"::1})").IsNull());
    // The literals are whole words only.
    EXPECT_TRUE(Json::Deserialize("[truex]").IsNull());
}

TEST(JsonValueAccess, WrongTypeAndMissingKeys) {
    JsonValue v = Json::Deserialize(R"({"n": 5, "s": "t"})");
    EXPECT_EQ(v.Find("missing"), nullptr);
    EXPECT_TRUE(v["missing"].IsNull());
    EXPECT_TRUE(v["n"]["deeper"].IsNull());
    EXPECT_EQ(v["n"].AsNumber(), 5.0);
    EXPECT_THROW(v["s"].AsInteger(), std::logic_error);
    EXPECT_EQ(v["n"].ToText(), "5");
    EXPECT_EQ(JsonValue(true).ToText(), "True");
    EXPECT_EQ(JsonValue(1.5).ToText(), "1.5");
    EXPECT_EQ(JsonValue().ToText(), "");
}

TEST(JsonWriter, RoundTripsThroughTheReader) {
    JsonValue original(JsonDict{
        {"i", JsonValue(-42)},
        {"f", JsonValue(2.0)},
        {"big", JsonValue(1e300)},
        {"s", JsonValue("quote \" backslash \\ newline \n ctl \x01 caf\xC3\xA9")},
        {"l", JsonValue(JsonList{JsonValue(true), JsonValue(), JsonValue(JsonDict{})})},
    });
    std::string text = Json::Serialize(original);
    EXPECT_EQ(Json::Deserialize(text), original) << text;
    EXPECT_EQ(Json::Serialize(JsonValue(2.0)), "2.0");
}

}  // namespace
