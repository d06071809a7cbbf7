/*
 * Tests the splitting of a JSON object into named arguments whose values stay unparsed JSON text.
 * A caller first splits, then finds a member by its decoded key, then reads that member's text as
 * the type it wants with from_value.
 */
#include "core/wire/test_records.hpp"

#include <gtest/gtest.h>

namespace wire_test {
namespace {

TEST(WireArguments, SplitsTopLevelMembersAsValueTexts)
{
    const std::string text =
        R"( {"playlistId": 12, "rules" : {"type":"all","children":[]}, "pl\u0061y":true, "name":"a\"b"} )";
    auto args = wire::split_arguments(text);
    ASSERT_TRUE(args) << args.error();
    EXPECT_EQ(args->find("playlistId"), "12");
    EXPECT_EQ(args->find("rules"), R"({"type":"all","children":[]})");
    EXPECT_EQ(args->find("play"), "true");
    EXPECT_EQ(args->find("name"), R"("a\"b")");
    EXPECT_EQ(args->find("missing"), std::nullopt);

    auto rules = wire::from_value<RuleNode>(*args->find("rules"));
    ASSERT_TRUE(rules) << rules.error();
    EXPECT_TRUE(std::holds_alternative<AllOf>(*rules));
    // Messages about one argument carry no position.
    EXPECT_EQ(wire::from_value<std::string>(*args->find("playlistId")).error(),
              "invalid type: integer `12`, expected a string");
}

TEST(WireArguments, LastDuplicateWinsAndNonObjectsAreEmpty)
{
    auto args = wire::split_arguments(R"({"a":1,"b":2,"a":{"x":3},"a":4,"b":5})");
    ASSERT_TRUE(args);
    // Three entries for `a` collapse into one, so five entries leave two members, and `a` holds
    // the last text, 4.
    EXPECT_EQ(args->members.size(), 2u);
    EXPECT_EQ(args->find("a"), "4");
    EXPECT_EQ(args->find("b"), "5");

    // Valid JSON that is not an object gives no arguments rather than an error; only malformed
    // text fails, as the next test shows.
    for (const char* text : {"null", "[1,2]", "5", "\"x\"", "true", " {} "}) {
        auto empty = wire::split_arguments(text);
        ASSERT_TRUE(empty) << text;
        EXPECT_TRUE(empty->members.empty()) << text;
    }
}

TEST(WireArguments, MalformedTextsFail)
{
    struct Case {
        std::string text;
        const char* message;
    };
    // In the last row the object is level 1 and the 127 brackets are levels 2 to 128. The limit is
    // hit at the last opening bracket, 5 + 127 = column 132.
    const Case cases[] = {
        {R"({"a":})", "expected value at line 1 column 6"},
        {R"({"a":1} x)", "trailing characters at line 1 column 9"},
        {R"([1,])", "trailing comma at line 1 column 4"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"{\"a\":" + std::string(127, '[') + std::string(127, ']') + "}",
         "recursion limit exceeded at line 1 column 132"},
    };
    for (const auto& c : cases) {
        auto args = wire::split_arguments(c.text);
        ASSERT_FALSE(args) << c.text;
        EXPECT_EQ(args.error(), c.message) << c.text;
    }
}

} // namespace
} // namespace wire_test
