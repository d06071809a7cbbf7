/*
 * Pins down the exact text the JSON writer produces for numbers, strings, containers and record
 * types, both through to_json and through a JsonWriter driven by hand. Expected text is written
 * out as literals where it is short and assembled beside the input where it is long. Several tests
 * also read the text back or compare the two routes with each other, so a change in one of them
 * shows. The sizes and positions used are chosen to cross the writer's internal block and buffer
 * limits.
 */
#include "core/wire/test_records.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace wire_test {
namespace {

TEST(WireWriter, FloatForms)
{
    struct Case {
        double value;
        const char* text;
    };
    // The rows pin where plain digits give way to an exponent: 9999999999999998.0 and 1e-5 are
    // still plain, while 1e16 and 9.9e-6 are not. Plain whole numbers keep a ".0", so they still
    // read as floating point. NaN and the infinities have no JSON form and become null.
    const Case cases[] = {
        {120.0, "120.0"},
        {0.1, "0.1"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-2.5, "-2.5"},
        {1e16, "1e+16"},
        {9999999999999998.0, "9999999999999998.0"},
        {123456789012345.6, "123456789012345.6"},
        {1e-5, "0.00001"},
        {9.9e-6, "9.9e-6"},
        {1.5e-7, "1.5e-7"},
        {-1.5e300, "-1.5e+300"},
        {1e100, "1e+100"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wire::to_json(c.value), c.text) << c.text;

    struct FloatCase {
        float value;
        const char* text;
    };
    // Widened to double, 0.1f is 0.10000000149011612, so the writer has to find the shortest
    // digits for the float itself.
    const FloatCase float_cases[] = {
        {0.1f, "0.1"},          // not the f64 digits of the widened value
        {16777216.0f, "16777216.0"},
        {1e-7f, "1e-7"},
        {3.4028235e38f, "3.4028235e+38"},
        {-0.0f, "-0.0"},
        {std::numeric_limits<float>::quiet_NaN(), "null"},
    };
    for (const auto& c : float_cases)
        EXPECT_EQ(wire::to_json(c.value), c.text) << c.text;
}

// The written text is the shortest that reads back to the same bits.
TEST(WireWriter, FloatsReadBackBitExact)
{
    // A fixed nonzero seed makes the sequence the same on each run, so a failure can be repeated.
    // The shifts and xors below would turn a zero state into zero forever.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 20000; ++i) {
        // Raw bit patterns spread over the exponent range, including tiny and huge values.
        // Patterns that are NaN or infinity are skipped, since they are written as null.
        const auto bits = next();
        const double d = std::bit_cast<double>(bits);
        if (std::isfinite(d)) {
            auto back = wire::from_json<double>(wire::to_json(d));
            ASSERT_TRUE(back) << back.error();
            // Comparing bits and not values catches a lost sign on zero, because -0.0 == 0.0 is
            // true.
            ASSERT_EQ(std::bit_cast<std::uint64_t>(*back), bits) << wire::to_json(d);
        }
        const float f = std::bit_cast<float>(static_cast<std::uint32_t>(bits >> 32));
        if (std::isfinite(f)) {
            auto back = wire::from_json<float>(wire::to_json(f));
            ASSERT_TRUE(back) << back.error();
            ASSERT_EQ(std::bit_cast<std::uint32_t>(*back), std::bit_cast<std::uint32_t>(f)) << wire::to_json(f);
        }
    }
}

TEST(WireWriter, StringEscapes)
{
    struct Case {
        std::string value;
        std::string text;
    };
    // The string with a NUL needs its explicit length of 3, or it would end at its first byte. The
    // literal "bad\xff" "byte" is split because the b would otherwise be read as another hex digit
    // of the escape. Malformed UTF-8 gives one replacement character per byte: the cut sequence E6
    // 97 gives two, the encoded surrogate three.
    const Case cases[] = {
        {"plain", R"("plain")"},
        {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x0b\x1b", R"("\u000b\u001b")"},
        {"a/b\x7f", "\"a/b\x7f\""},                       // slash and DEL as they are
        {"Café — 日本 🎵", "\"Café — 日本 🎵\""},            // non-ASCII as it is
        {"bad\xff" "byte", "\"bad\xEF\xBF\xBD" "byte\""},     // invalid UTF-8 replaced, output stays valid
        {"\xC0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},         // overlong NUL
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""}, // encoded surrogate
        {"cut \xE6\x97", "\"cut \xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wire::to_json(c.value), c.text) << c.text;
        // Reading back has to succeed, but the result is not compared, since replaced bytes cannot
        // be recovered.
        EXPECT_TRUE(wire::from_json<std::string>(wire::to_json(c.value))) << c.text;
    }
}

// Plain bytes are skipped in blocks; a byte that needs a look must be found
// wherever it stands against the blocks' edges, near either end of the text.
TEST(WireWriter, EveryEscapeIsFoundAtEveryPositionOfTextsOfManyLengths)
{
    struct Special {
        std::string bytes;
        std::string written;
    };
    const Special specials[] = {
        {"\"", R"(\")"},        {"\\", R"(\\)"},         {"\x01", R"(\u0001)"},
        {"\x1f", R"(\u001f)"},  {"\n", R"(\n)"},           {"\xC3\xA9", "\xC3\xA9"},
        {"\xff", "\xEF\xBF\xBD"}, {"\xE6\x97\xA5", "\xE6\x97\xA5"},
    };
    for (std::size_t length = 1; length <= 48; ++length) {
        for (const Special& special : specials) {
            // The bound is written as a sum so that the unsigned subtraction below cannot wrap. A
            // three-byte special in a text of length 2 fails at once, as 0 + 3 > 2, and is passed
            // over.
            for (std::size_t at = 0; at + special.bytes.size() <= length; ++at) {
                const std::size_t after = length - at - special.bytes.size();
                const std::string value = std::string(at, 'a') + special.bytes + std::string(after, 'z');
                const std::string text = "\"" + std::string(at, 'a') + special.written + std::string(after, 'z') + "\"";
                ASSERT_EQ(wire::to_json(value), text) << "length " << length << ", at " << at;
            }
        }
        // The tilde is 0x7E, the last printable ASCII byte, so a scan that treats high plain bytes
        // as special would show here.
        const std::string plain(length, '~');
        ASSERT_EQ(wire::to_json(plain), "\"" + plain + "\"");
    }
}

TEST(WireWriter, PresenceAndContainers)
{
    DownloadState none{};
    EXPECT_EQ(wire::to_json(none), "{}");
    none.total_bytes = 12;
    EXPECT_EQ(wire::to_json(none), R"({"totalBytes":12})");

    // A std::map comes out sorted by key, while ObjectMap keeps the order of insertion, z before
    // a.
    std::map<std::string, std::int64_t> sorted{{"b", 2}, {"a", 1}};
    EXPECT_EQ(wire::to_json(sorted), R"({"a":1,"b":2})");
    wire::ObjectMap<bool> ordered;
    ordered.insert_or_assign("z", true);
    ordered.insert_or_assign("a", false);
    EXPECT_EQ(wire::to_json(ordered), R"({"z":true,"a":false})");

    EXPECT_EQ(wire::to_json(std::vector<std::int64_t>{}), "[]");
    EXPECT_EQ(wire::to_json(std::vector<bool>{true, false}), "[true,false]");
    EXPECT_EQ(wire::to_json(std::pair<std::string, double>{"gain", 1.0}), R"(["gain",1.0])");
    // Raw text is copied as it stands, inner spaces included. An empty one becomes null, which
    // keeps the surrounding array valid.
    EXPECT_EQ(wire::to_json(std::vector<wire::RawJson>{{R"({"k": [1, 2]})"}, {""}}), R"([{"k": [1, 2]},null])");
    EXPECT_EQ(wire::to_json(std::optional<std::string>{}), "null");
    EXPECT_EQ(wire::to_json(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(wire::to_json(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
    // An int8_t is a character type in C++, so this makes sure it is written as a number.
    EXPECT_EQ(wire::to_json(static_cast<std::int8_t>(-7)), "-7");
    EXPECT_EQ(wire::to_json(static_cast<TaskKind>(99)), "null");
}

// Keys that need escaping, written from the text a record type keeps for them.
struct OddKeys {
    std::int64_t quoted = 0;
    // Left out of the text while empty, because its field is marked omitted_if_absent in describe.
    std::optional<std::string> accented;
    std::string control;
};

// Pairs each key with its member, and the order given here is the order in the text. The keys are
// given unescaped and contain a quote, a backslash, a tab and a non-ASCII letter.
constexpr auto describe(wire::Tag<OddKeys>)
{
    return wire::record<OddKeys>("OddKeys", wire::field("say \"hi\"", &OddKeys::quoted),
                                 wire::field("caf\u00e9 \\ x", &OddKeys::accented).omitted_if_absent(),
                                 wire::field("tab\there", &OddKeys::control));
}

TEST(WireWriter, RecordKeysAreEscapedAsKeysAre)
{
    OddKeys value;
    value.quoted = 3;
    value.control = "v";
    // With accented absent, both its key and its comma must be gone, leaving a single comma
    // between the other two members.
    EXPECT_EQ(wire::to_json(value), "{\"say \\\"hi\\\"\":3,\"tab\\there\":\"v\"}");
    value.accented = "\u00e9";
    EXPECT_EQ(wire::to_json(value),
              "{\"say \\\"hi\\\"\":3,\"caf\u00e9 \\\\ x\":\"\u00e9\",\"tab\\there\":\"v\"}");
    // The same text as the writer's own key().
    wire::JsonWriter w;
    w.begin_object();
    w.key("say \"hi\"");
    w.integer(3);
    w.key("caf\u00e9 \\ x");
    w.string("\u00e9");
    w.key("tab\there");
    w.string("v");
    w.end_object();
    EXPECT_EQ(wire::to_json(value), w.text());
}

// A long list is sized from its first elements; what follows them may be much
// longer or shorter, and the text is still every element in order.
TEST(WireWriter, LongListsOfUnevenElementsAreWrittenWhole)
{
    // The counts cover 64, one more, and a much longer list.
    for (const std::size_t count : {std::size_t{64}, std::size_t{65}, std::size_t{1000}}) {
        std::vector<OddKeys> items(count);
        std::string expected = "[";
        for (std::size_t i = 0; i < count; ++i) {
            items[i].quoted = static_cast<std::int64_t>(i);
            // The first 40 elements stay short, so any size guessed from them is far too small
            // later. Element 42 is a multiple of 7 and gets 3000 characters, element 41 gets 41,
            // and element 50 gets none.
            if (i >= 40)
                items[i].control = std::string(i % 7 == 0 ? 3000 : i % 50, 'x');
            if (i > 0)
                expected += ',';
            expected += wire::to_json(items[i]);
        }
        expected += ']';
        EXPECT_EQ(wire::to_json(items), expected) << count;
        const std::vector<std::int64_t> numbers(count, -1);
        // Each -1 takes two characters, with count - 1 commas and two brackets: 2n + (n - 1) + 2 =
        // 3n + 1, or 193 for 64 elements.
        EXPECT_EQ(wire::to_json(numbers).size(), count * 3 + 1) << count;
    }
}

// Past 8 MiB the text moves to a buffer advised for huge pages; what was written
// before the move is kept.
TEST(WireWriter, ATextOfManyMebibytesKeepsEveryByte)
{
    std::vector<std::string> parts;
    std::string expected = "[";
    for (int i = 0; i < 2600; ++i) {
        // 2600 strings of at least 4001 bytes pass 10 million bytes, well over 8 MiB. The changing
        // letter and length reveal a part that was lost or moved, and the closing quote forces an
        // escape in each string.
        parts.push_back(std::string(4000 + i % 97, static_cast<char>('a' + i % 26)) + "\"");
        expected += (i > 0 ? "," : "");
        expected += '"' + parts.back().substr(0, parts.back().size() - 1) + "\\\"\"";
    }
    expected += ']';
    const std::string text = wire::to_json(parts);
    ASSERT_GT(text.size(), std::size_t{8} << 20);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both huge texts.
    EXPECT_TRUE(text == expected);

    wire::JsonWriter w;
    w.begin_array();
    for (const auto& part : parts)
        w.string(part);
    w.end_array();
    EXPECT_TRUE(w.text() == expected);
    EXPECT_TRUE(w.take() == expected);
}

TEST(WireWriter, ManualStructure)
{
    // The calls name only structure and values. Commas and colons come from the writer, also after
    // a nested object has closed and between a key and its raw value.
    wire::JsonWriter w;
    w.begin_object();
    w.key("list");
    w.begin_array();
    w.integer(1);
    w.begin_object();
    w.end_object();
    w.null();
    w.end_array();
    w.key("k\"");
    w.f32(0.5f);
    w.key("s");
    w.string("x");
    w.key("raw");
    w.raw("[1]");
    w.end_object();
    EXPECT_EQ(w.text(), R"({"list":[1,{},null],"k\"":0.5,"s":"x","raw":[1]})");
}

} // namespace
} // namespace wire_test
