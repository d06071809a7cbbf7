/*
 * Checks the JSON value type from both ends: text is parsed into a Value and dumped again, and
 * values built in code are dumped or passed through the codec. The tests are mostly tables of
 * input and expected output, so a new case is usually one more row. Successful parses are
 * unwrapped with a star, and failed ones are compared by their exact message, line and column. No
 * state is shared between tests.
 */
#include "core/wire/value.hpp"
#include "core/wire/codec.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace wire_test {
namespace {

namespace wire = larkspin::wire;
using wire::Value;

// Text in, text out: compact, members in their order, numbers in their exact kind.
TEST(WireValue, ParseAndDumpRoundTrip)
{
    struct Case {
        const char* text;
        const char* dumped;
    };
    const Case cases[] = {
        {"null", "null"},
        {" true ", "true"},
        {R"({ "b" : 1, "a" : [1, 2.5, "x", null, false], "c": {} })", R"({"b":1,"a":[1,2.5,"x",null,false],"c":{}})"},
        {"-0", "0"},
        {"9223372036854775807", "9223372036854775807"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"18446744073709551615", "18446744073709551615"},   // beyond int64: kept as uint64
        {"18446744073709551616", "1.8446744073709552e+19"}, // beyond uint64: a double
        {"1.50", "1.5"},
        {"2e0", "2.0"},
        {"1e-400", "0.0"},
        {R"("\u00e9\/\t")", "\"\xC3\xA9/\\t\""},
        {R"({"k":1,"k":2,"j":3})", R"({"k":2,"j":3})"}, // a repeated key: first place, last value
        {"[[[]]]", "[[[]]]"},
    };
    for (const auto& c : cases) {
        auto v = Value::parse(c.text);
        ASSERT_TRUE(v) << c.text << ": " << v.error();
        EXPECT_EQ(v->dump(), c.dumped) << c.text;
    }
}

// Failures carry the reader's own messages and places.
TEST(WireValue, ParseFailuresAreTheReaders)
{
    struct Case {
        const char* text;
        const char* message;
    };
    // Columns count from 1 and point at the byte that stopped the reader: in "[1,]" the closing
    // bracket is byte 4. Empty input has no such byte and reports column 0.
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"{not json", "key must be a string at line 1 column 2"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"1e400", "number out of range at line 1 column 1"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"\"bad\xff\"", "invalid UTF-8 in string at line 1 column 5"},
        {"@", "expected value at line 1 column 1"},
    };
    for (const auto& c : cases) {
        auto v = Value::parse(c.text);
        ASSERT_FALSE(v) << c.text;
        EXPECT_EQ(v.error(), c.message) << c.text;
        EXPECT_FALSE(wire::is_json(c.text)) << c.text;
    }
    // The 128th opening bracket is refused, so 127 nested levels are accepted. The limit stops the
    // reader long before the 200 levels given here.
    EXPECT_EQ(Value::parse(std::string(200, '[') + std::string(200, ']')).error(),
              "recursion limit exceeded at line 1 column 128");
    EXPECT_TRUE(wire::is_json(R"( {"a":[1,{"b":null}]} )"));
}

TEST(WireValue, KindsAndLookups)
{
    const Value v = *Value::parse(R"({"s":"x","i":-3,"u":18446744073709551615,"d":0.5,"b":true,"a":[10,20],"o":{"n":null}})");
    EXPECT_EQ(*v["s"].if_string(), "x");
    EXPECT_EQ(*v["i"].if_int(), -3);
    EXPECT_TRUE(v["u"].is_integer());
    EXPECT_EQ(v["u"].if_int(), nullptr); // no int64 form
    // Comparing doubles exactly works here because 0.5 has an exact binary form.
    EXPECT_EQ(v["d"].number(), 0.5);
    EXPECT_EQ(v["d"].if_int(), nullptr);
    EXPECT_EQ(*v["b"].if_bool(), true);
    EXPECT_EQ(v["a"][1], 20);
    EXPECT_TRUE(v["a"][2].is_null()); // past the end
    // Indexing gives null both for a member holding null and for an absent one, so contains is
    // what tells the two apart.
    EXPECT_TRUE(v["o"].contains("n"));
    EXPECT_TRUE(v["o"]["n"].is_null());
    EXPECT_FALSE(v["o"].contains("missing"));
    EXPECT_TRUE(v["missing"]["deeper"][0].is_null()); // lookups chain through absent parts
    EXPECT_TRUE(v["s"]["not an object"].is_null());
    EXPECT_EQ(v.size(), 7U);
    EXPECT_EQ(v["a"].elements().size(), 2U);
    EXPECT_TRUE(v["s"].elements().empty());
    EXPECT_EQ(v.members().entries.front().first, "s");
}

TEST(WireValue, EqualityIsJsonEquality)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    // The pair 9007199254740993 and 9007199254740992 is 2^53 + 1 and 2^53. As doubles both round
    // to 2^53 and would compare equal, so this row fails if integers are compared through floating
    // point.
    const Case cases[] = {
        {R"({"a":1,"b":[1,2]})", R"({"b":[1,2],"a":1})", true}, // member order aside
        {"[1,2]", "[2,1]", false},                               // element order counts
        {"1", "1.0", true},                                      // numbers by value
        {"9007199254740993", "9007199254740992", false},         // integers exactly
        {R"({"a":1})", R"({"a":1,"b":null})", false},
        {"null", "false", false},
        {R"("1")", "1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(*Value::parse(c.a) == *Value::parse(c.b), c.equal) << c.a << " vs " << c.b;
}

TEST(WireValue, BuildingAndWritingThroughTheCodec)
{
    Value v = Value::object({{"state", "playing"}, {"track_id", 7}, {"gain", -1.5}, {"tags", Value::array({"a", nullptr})}});
    // Setting an existing key keeps its place, so track_id stays between state and gain in the
    // dump, while the new keys done and list go to the end.
    v.set("track_id", std::uint64_t{8}); // replaced in place
    v.set("done", false);
    // A default-made Value becomes an array at its first push_back, with no call to Value::array
    // needed.
    Value list;
    list.push_back(1);
    list.push_back(Value::object());
    v.set("list", list);
    EXPECT_EQ(v.dump(), R"({"state":"playing","track_id":8,"gain":-1.5,"tags":["a",null],"done":false,"list":[1,{}]})");

    // A value can stand anywhere the codec reads or writes.
    const auto parsed = wire::from_json<std::vector<Value>>(R"([{"x":1},"y"])");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(wire::to_json(*parsed), R"([{"x":1},"y"])");
    // The arrow reaches through the parse result to the optional inside it. JSON null must leave
    // that optional empty, not filled with a Value that holds null.
    EXPECT_EQ(wire::from_json<std::optional<Value>>("null")->has_value(), false);
}

} // namespace
} // namespace wire_test
