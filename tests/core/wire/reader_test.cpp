/*
 * Pins down what the JSON reader accepts and the exact text of each failure, mostly through tables
 * of input and expected message. from_json reads a whole text and adds line and column to its
 * messages; from_value reads the text of one value and its messages carry no position. The two
 * helpers turn either result into a string, empty on success, so good and bad inputs share a
 * table. Columns start at 1 and count bytes. The last two tests cut and corrupt a valid text
 * instead of listing cases.
 */
#include "core/wire/test_records.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace wire_test {

// A record whose trailing field has a default, for the array form.
struct Window {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::optional<std::string> label;
    // Differs on purpose from the described default of 1: a missing step that reads as 1 shows
    // that the description supplied it, not this initializer.
    std::uint32_t step = 0;
};

constexpr auto describe(wire::Tag<Window>)
{
    // The order of the fields here is also the order of elements in the array form.
    return wire::record<Window>("Window", wire::field("start", &Window::start), wire::field("end", &Window::end),
                                wire::field("label", &Window::label),
                                wire::field("step", &Window::step).default_value(1u));
}

// The smallest record: it serves as the carrier for syntax faults and skipped members, and has the
// message say `1 element` in the singular.
struct Single {
    std::string name;
};

constexpr auto describe(wire::Tag<Single>)
{
    return wire::record<Single>("Single", wire::field("name", &Single::name));
}

// With a single name the unknown-variant message reads `expected` and that name, without `one of`
// or `or`.
enum class Only { One };

constexpr auto describe(wire::Tag<Only>) { return wire::enumeration<Only>("Only", {{Only::One, "one"}}); }

namespace {

// Reads `text` as T and returns the failure message ("" on success).
template <class T>
std::string failure(std::string_view text)
{
    auto result = wire::from_json<T>(text);
    return result ? std::string() : result.error();
}

// As `failure`, but for the text of a single value, so the expected messages end without a line
// and column.
template <class T>
std::string value_failure(std::string_view text)
{
    auto result = wire::from_value<T>(text);
    return result ? std::string() : result.error();
}

TEST(WireReader, IntegerRangeAndType)
{
    struct Case {
        const char* text;
        // A pointer to one instantiation of the helper, so that rows with different target types
        // fit in one table.
        std::string (*read)(std::string_view);
        const char* message; // "" reads
    };
    // `invalid type` means the wrong kind of JSON value, `invalid value` an integer outside the
    // range. A number with a fraction or exponent is floating point even when whole, so 5.0 and
    // 5e0 do not read as integers. Integers too large for 64 bits are still quoted digit for
    // digit.
    const Case cases[] = {
        {"5", value_failure<std::int64_t>, ""},
        {"-0", value_failure<std::uint64_t>, ""},
        {"-9223372036854775808", value_failure<std::int64_t>, ""},
        {"18446744073709551615", value_failure<std::uint64_t>, ""},
        {"5.0", value_failure<std::int64_t>, "invalid type: floating point `5.0`, expected i64"},
        {"5e0", value_failure<std::int64_t>, "invalid type: floating point `5.0`, expected i64"},
        {"1.5e300", value_failure<std::int32_t>, "invalid type: floating point `1.5e+300`, expected i32"},
        {"\"5\"", value_failure<std::int64_t>, "invalid type: string \"5\", expected i64"},
        {"true", value_failure<std::uint8_t>, "invalid type: boolean `true`, expected u8"},
        {"null", value_failure<std::int64_t>, "invalid type: null, expected i64"},
        {"[5]", value_failure<std::int64_t>, "invalid type: sequence, expected i64"},
        {"{}", value_failure<std::int16_t>, "invalid type: map, expected i16"},
        {"-1", value_failure<std::uint64_t>, "invalid value: integer `-1`, expected u64"},
        {"9223372036854775808", value_failure<std::int64_t>,
         "invalid value: integer `9223372036854775808`, expected i64"},
        {"-9223372036854775809", value_failure<std::int64_t>,
         "invalid value: integer `-9223372036854775809`, expected i64"},
        {"18446744073709551616", value_failure<std::uint64_t>,
         "invalid value: integer `18446744073709551616`, expected u64"},
        {"99999999999999999999999999999", value_failure<std::int64_t>,
         "invalid value: integer `99999999999999999999999999999`, expected i64"},
        {"256", value_failure<std::uint8_t>, "invalid value: integer `256`, expected u8"},
        {"-129", value_failure<std::int8_t>, "invalid value: integer `-129`, expected i8"},
        {"4294967296", value_failure<std::uint32_t>, "invalid value: integer `4294967296`, expected u32"},
        {"-1", value_failure<std::uint16_t>, "invalid value: integer `-1`, expected u16"},
        // Floats take any JSON number; booleans only true and false.
        {"120", value_failure<double>, ""},
        {"1e-400", value_failure<double>, ""},
        {"1e400", value_failure<double>, "number out of range"},
        {"1e39", value_failure<float>, "number out of range"},
        {"\"1.5\"", value_failure<double>, "invalid type: string \"1.5\", expected f64"},
        {"null", value_failure<float>, "invalid type: null, expected f32"},
        {"1", value_failure<bool>, "invalid type: integer `1`, expected a boolean"},
        {"\"true\"", value_failure<bool>, "invalid type: string \"true\", expected a boolean"},
        {"5", value_failure<std::string>, "invalid type: integer `5`, expected a string"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.read(c.text), c.message) << c.text;

    EXPECT_EQ(*wire::from_json<double>("120"), 120.0);
    // Compared with the float literal, since 0.1 as a double is a different number.
    EXPECT_EQ(*wire::from_json<float>("0.1"), 0.1f);
    // The magnitude, 2^63, is one more than the largest int64, so reading the digits as a signed
    // number and negating afterwards would overflow.
    EXPECT_EQ(*wire::from_json<std::int64_t>("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(*wire::from_json<std::uint64_t>("-0"), 0u);
    // The value underflows to zero but keeps its sign. An equality check could not show this,
    // because -0.0 == 0.0.
    EXPECT_TRUE(std::signbit(*wire::from_json<double>("-1e-400")));
}

TEST(WireReader, StringDecoding)
{
    struct Case {
        const char* text;
        std::string value;
    };
    // A surrogate pair joins into one code point: d83c gives 0x3c << 10 = 0xf000, dfb5 gives
    // 0x3b5, and with 0x10000 added the result is U+1F3B5. The row with the NUL needs an explicit
    // length, as a plain C string would end there.
    const Case cases[] = {
        {R"("a\"b\\c\/d")", "a\"b\\c/d"},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {R"("\u00e9\u00E9")", "éé"},
        {R"("\u0000x")", std::string("\0x", 2)},
        {R"("\ud83c\udfb5 \uD834\uDD1E")", "🎵 𝄞"},
        {"\"Ελληνικά 日本語\"", "Ελληνικά 日本語"},
        {"\"\x7f\"", "\x7f"},
    };
    for (const auto& c : cases) {
        auto value = wire::from_json<std::string>(c.text);
        ASSERT_TRUE(value) << c.text << ": " << value.error();
        EXPECT_EQ(*value, c.value) << c.text;
    }

    struct Bad {
        std::string text;
        const char* message;
    };
    // Lone surrogates are reported at their backslash, bad escapes at the offending character. The
    // UTF-8 rows cover an overlong form (C0 80), an encoded surrogate (ED A0 80), a code point
    // above U+10FFFF (F4 90 80 80) and a sequence cut short by the quote. When the text itself
    // ends inside a sequence, the fault is the end of the text, not the UTF-8.
    const Bad bad[] = {
        {R"("\ud83c")", "lone leading surrogate in hex escape at line 1 column 2"},
        {R"("\ud83c\u0041")", "lone leading surrogate in hex escape at line 1 column 2"},
        {R"("x\udfb5")", "lone trailing surrogate in hex escape at line 1 column 3"},
        {R"("\x")", "invalid escape at line 1 column 3"},
        {R"("\u12g4")", "invalid escape at line 1 column 6"},
        {"\"tab\there\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 5"},
        {"\"bad \xff\"", "invalid UTF-8 in string at line 1 column 6"},
        {"\"\xC0\x80\"", "invalid UTF-8 in string at line 1 column 2"},
        {"\"\xED\xA0\x80\"", "invalid UTF-8 in string at line 1 column 2"},
        {"\"\xF4\x90\x80\x80\"", "invalid UTF-8 in string at line 1 column 2"},
        {"\"\xE6\x97\"", "invalid UTF-8 in string at line 1 column 2"},
        {"\"open", "EOF while parsing a string at line 1 column 5"},
        {"\"cut \xE6\x97", "EOF while parsing a string at line 1 column 7"},
        {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
    };
    for (const auto& c : bad)
        EXPECT_EQ(failure<std::string>(c.text), c.message) << c.text;

    // Invalid UTF-8 fails even inside a member the record skips.
    EXPECT_EQ(failure<Single>("{\"name\":\"x\",\"other\":\"\xff\"}"), "invalid UTF-8 in string at line 1 column 22");
}

// Standard JSON only, with the place of the fault.
TEST(WireReader, SyntaxAndTrailingCharacters)
{
    struct Case {
        std::string text;
        const char* message; // "" reads
    };
    // The valid record is 12 bytes, so anything after it is reported at column 13. White space is
    // only space, tab, CR and LF, which makes a form feed a trailing character. An end of text is
    // placed at the last byte read, hence column 0 for an empty text, and a misspelt literal at
    // the byte that departs from it: the `}` after `tru` is column 20.
    const Case cases[] = {
        {"{\"name\":\"a\"}\n", ""},
        {" \t\r\n{\"name\":\"a\"} \r\n\t", ""},
        {"{\"name\":\"a\"}x", "trailing characters at line 1 column 13"},
        {"{\"name\":\"a\"}\n\n  ;", "trailing characters at line 3 column 3"},
        {"{\"name\":\"a\"}{}", "trailing characters at line 1 column 13"},
        {"{\"name\":\"a\"}\f", "trailing characters at line 1 column 13"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"{\"name\":", "EOF while parsing a value at line 1 column 8"},
        {"{\"name\":\"a\"", "EOF while parsing an object at line 1 column 11"},
        {"{\"name\":\"a\",}", "trailing comma at line 1 column 13"},
        {"{\"name\" \"a\"}", "expected `:` at line 1 column 9"},
        {"{\"name\":\"a\" \"b\":1}", "expected `,` or `}` at line 1 column 13"},
        {"{'name':\"a\"}", "key must be a string at line 1 column 2"},
        {"{\"name\":\"a\",\"x\":[1,]}", "trailing comma at line 1 column 20"},
        {"{\"name\":\"a\",\"x\":[1 2]}", "expected `,` or `]` at line 1 column 20"},
        {"{\"name\":\"a\",\"x\":[1", "EOF while parsing a list at line 1 column 18"},
        {"{\"name\":\"a\",\"x\":NaN}", "expected value at line 1 column 17"},
        {"{\"name\":\"a\",\"x\":-Infinity}", "invalid number at line 1 column 18"},
        {"{\"name\":\"a\",\"x\":01}", "invalid number at line 1 column 18"},
        {"{\"name\":\"a\",\"x\":1.}", "invalid number at line 1 column 19"},
        {"{\"name\":\"a\",\"x\":.5}", "expected value at line 1 column 17"},
        {"{\"name\":\"a\",\"x\":+1}", "expected value at line 1 column 17"},
        {"{\"name\":\"a\",\"x\":tru}", "expected ident at line 1 column 20"},
        {"{\"name\":\"a\" /* c */}", "expected `,` or `}` at line 1 column 13"},
        {"{\"name\":\"a\",\n\"x\":\xff}", "expected value at line 2 column 5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure<Single>(c.text), c.message) << c.text;
}

TEST(WireReader, NestingLimit)
{
    // nested(2) gives `[[]]`.
    auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    EXPECT_EQ(failure<wire::RawJson>(nested(127)), "");
    EXPECT_EQ(failure<wire::RawJson>(nested(128)), "recursion limit exceeded at line 1 column 128");
    // Reading must stop at the 128th bracket, however deep the text goes on; recursing through all
    // the levels could exhaust the stack.
    EXPECT_EQ(failure<wire::RawJson>(nested(100000)), "recursion limit exceeded at line 1 column 128");

    // The record is the first level, so a skipped member may nest 126 more.
    auto record_with = [&](int levels) { return "{\"name\":\"a\",\"deep\":" + nested(levels) + "}"; };
    EXPECT_EQ(failure<Single>(record_with(126)), "");
    // The text before the brackets is 19 bytes long, so the 127th bracket, level 128 with the
    // record counted, stands at column 19 + 127 = 146.
    EXPECT_EQ(failure<Single>(record_with(127)), "recursion limit exceeded at line 1 column 146");

    // The same count holds when a union buffers its members and reads them again.
    auto not_chain = [](int nots) {
        // `type` is written after `child`, so the reader meets the nested value before it knows
        // which alternative it belongs to, and has to buffer it. For one level the text is
        // `{"child":{...},"type":"not"}`.
        std::string text;
        for (int i = 0; i < nots; ++i)
            text += R"({"child":)";
        // The leaf adds two levels, its own object and that of the predicate.
        text += R"({"type":"leaf","predicate":{"kind":"liked"}})";
        for (int i = 0; i < nots; ++i)
            text += R"(,"type":"not"})";
        return text;
    };
    // 125 + 2 = 127 levels still read; one more makes 128 and fails. If buffering and reading
    // again each added to the depth, the first check would fail.
    EXPECT_EQ(failure<RuleNode>(not_chain(125)), "");
    // Compares only the first 24 characters, the length of that phrase, and leaves the position
    // open.
    EXPECT_EQ(failure<RuleNode>(not_chain(126)).substr(0, 24), "recursion limit exceeded");

    using Nested = std::vector<std::vector<std::vector<std::int64_t>>>;
    EXPECT_EQ(wire::from_json<Nested>("[[[1,2],[]],[]]")->at(0).at(0).at(1), 2);
}

TEST(WireReader, FieldsMissingDuplicatedAndNull)
{
    struct Case {
        const char* text;
        const char* message;
    };
    // A missing field is known only at the closing brace, so it is placed there: column 32 in the
    // third row. A duplicate is placed at the start of the second key, and is recognised even when
    // that key is spelt with an escape. A wrong type is placed at the start of the value.
    const Case cases[] = {
        {R"({"id":1,"kind":"analysis","detail":null,"progress":0})", ""},
        {R"({"id":1,"kind":"analysis","progress":0})", ""}, // optional left out
        {R"({"kind":"analysis","progress":0})", "missing field `id` at line 1 column 32"},
        {R"({"id":null,"kind":"analysis","progress":0})", "invalid type: null, expected u64 at line 1 column 7"},
        {R"({"id":1,"kind":"analysis","progress":0,"id":2})", "duplicate field `id` at line 1 column 40"},
        {R"({"id":1,"kind":"analysis","progress":0,"i\u0064":2})", "duplicate field `id` at line 1 column 40"},
        // A default field present must hold its type; null is no default.
        {R"({"id":1,"kind":"analysis","progress":0,"retries":null})",
         "invalid type: null, expected u32 at line 1 column 50"},
        {R"({"id":1,"kind":"analysis","progress":0,"track_ids":[1,"2"]})",
         "invalid type: string \"2\", expected i64 at line 1 column 55"},
        {R"({"id":1,"kind":"analysis","progress":0,"track_ids":{}})",
         "invalid type: map, expected a sequence at line 1 column 52"},
        {R"("task")", "invalid type: string \"task\", expected struct TaskEntry at line 1 column 1"},
        {"null", "invalid type: null, expected struct TaskEntry at line 1 column 1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure<TaskEntry>(c.text), c.message) << c.text;

    // Keys compare after escapes are resolved.
    auto escaped = wire::from_json<Single>(R"({"n\u0061me":"x"})");
    ASSERT_TRUE(escaped) << escaped.error();
    EXPECT_EQ(escaped->name, "x");
    // Case matters.
    EXPECT_EQ(failure<Single>(R"({"Name":"x"})"), "missing field `name` at line 1 column 12");
}

TEST(WireReader, ArrayForm)
{
    struct Case {
        const char* text;
        const char* message;
    };
    // Only a trailing default may be dropped. `label` is optional, yet in an array it has to be
    // present as null, while in an object it could be left out. With too many elements the length
    // counts them all, 6, but the column is that of the first surplus one, 12.
    const Case cases[] = {
        {R"([1,2,"x",5])", ""},
        {R"([1,2,null])", ""},         // the trailing default may be left off
        {R"([1,2])", "invalid length 2, expected struct Window with 4 elements at line 1 column 5"},
        {R"([])", "invalid length 0, expected struct Window with 4 elements at line 1 column 2"},
        {R"([1,2,"x",5,6,7])", "invalid length 6, expected fewer elements in array at line 1 column 12"},
        {R"([1,"2",null])", "invalid type: string \"2\", expected i64 at line 1 column 4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure<Window>(c.text), c.message) << c.text;

    auto window = wire::from_json<Window>(R"([1, 2, null])");
    ASSERT_TRUE(window);
    // The left-off fourth element takes the described default.
    EXPECT_EQ(window->step, 1u);
    EXPECT_FALSE(window->label);
    EXPECT_EQ(failure<Single>("[]"), "invalid length 0, expected struct Single with 1 element at line 1 column 2");
    EXPECT_EQ(wire::from_json<Single>(R"(["x"])")->name, "x");
}

TEST(WireReader, Enumerations)
{
    struct Case {
        const char* text;
        std::string (*read)(std::string_view);
        const char* message;
    };
    // The list of names is worded by its length: one name alone, two joined by `or`, three after
    // `one of`. The single-key object works only for an enumeration that opted in, so the same
    // form fails as a map for TaskKind.
    const Case cases[] = {
        {R"("artwork_fetch")", value_failure<TaskKind>, ""},
        {R"("Analysis")", value_failure<TaskKind>,
         "unknown variant `Analysis`, expected one of `library_scan`, `analysis`, `artwork_fetch`"},
        {R"("")", value_failure<TaskKind>,
         "unknown variant ``, expected one of `library_scan`, `analysis`, `artwork_fetch`"},
        {R"("two")", value_failure<Only>, "unknown variant `two`, expected `one`"},
        {R"("alpha")", value_failure<Channel>, "unknown variant `alpha`, expected `stable` or `beta`"},
        {"1", value_failure<TaskKind>, "invalid type: integer `1`, expected a string"},
        {"null", value_failure<TaskKind>, "invalid type: null, expected a string"},
        {R"({"analysis":null})", value_failure<TaskKind>, "invalid type: map, expected a string"},
        // Opt-in single-key-object form.
        {R"({"beta":null})", value_failure<Channel>, ""},
        {R"({ "beta" : null })", value_failure<Channel>, ""},
        {R"({})", value_failure<Channel>, "invalid value: map, expected map with a single key"},
        {R"({"beta":null,"stable":null})", value_failure<Channel>,
         "invalid value: map, expected map with a single key"},
        {R"({"gamma":null})", value_failure<Channel>, "unknown variant `gamma`, expected `stable` or `beta`"},
        {R"({"beta":1})", value_failure<Channel>, "invalid type: integer `1`, expected unit"},
        {"5", value_failure<Channel>, "invalid type: integer `5`, expected string or map"},
        {"[]", value_failure<Channel>, "invalid type: sequence, expected string or map"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.read(c.text), c.message) << c.text;
    EXPECT_EQ(*wire::from_json<Channel>(R"({"beta":null})"), Channel::Beta);
    // Writing uses the plain string, also for a value that was read from the object form.
    EXPECT_EQ(wire::to_json(Channel::Beta), R"("beta")");
}

TEST(WireReader, MapsPairsAndRawValues)
{
    // A map keeps the last value of a repeated key; the ordered map keeps its first place.
    auto sorted = wire::from_json<std::map<std::string, std::int64_t>>(R"({"b":1,"a":2,"b":3})");
    ASSERT_TRUE(sorted);
    EXPECT_EQ(*sorted, (std::map<std::string, std::int64_t>{{"a", 2}, {"b", 3}}));
    auto ordered = wire::from_json<wire::ObjectMap<std::int64_t>>(R"({"z":1,"a":2,"z":3,"m":4,"a":5})");
    ASSERT_TRUE(ordered);
    // `z` stays first though its value came third, and `a` stays second with its last value, 5.
    EXPECT_EQ(wire::to_json(*ordered), R"({"z":3,"a":5,"m":4})");
    using Flags = std::map<std::string, bool>;
    EXPECT_EQ(failure<Flags>("[]"), "invalid type: sequence, expected a map at line 1 column 1");
    EXPECT_EQ(failure<Flags>(R"({"a":1})"), "invalid type: integer `1`, expected a boolean at line 1 column 6");

    // A map keyed by an enumeration is written in the enumeration's order, and its
    // keys are the enumeration's names.
    using ByChannel = std::map<Channel, std::string>;
    auto by_channel = wire::from_json<ByChannel>(R"({"beta":"b","stable":"s","beta":"c"})");
    ASSERT_TRUE(by_channel) << by_channel.error();
    EXPECT_EQ(*by_channel, (ByChannel{{Channel::Stable, "s"}, {Channel::Beta, "c"}}));
    EXPECT_EQ(wire::to_json(*by_channel), R"({"stable":"s","beta":"c"})");
    EXPECT_EQ(wire::to_json(ByChannel{}), "{}");
    // A key that names no variant is placed at the key itself, column 2; in the next check the bad
    // value is placed at the value, column 9.
    EXPECT_EQ(failure<ByChannel>(R"({"Beta":"x"})"),
              "unknown variant `Beta`, expected `stable` or `beta` at line 1 column 2");
    EXPECT_EQ(failure<ByChannel>(R"({"beta":null})"), "invalid type: null, expected a string at line 1 column 9");
    EXPECT_EQ(failure<ByChannel>("[]"), "invalid type: sequence, expected a map at line 1 column 1");

    using Pair = std::pair<std::string, double>;
    // The whole number 2 reads as a double, as any JSON number may.
    EXPECT_EQ(*wire::from_json<Pair>(R"(["gain", 2])"), Pair("gain", 2.0));
    // Too few elements are noticed at the closing bracket, too many at the first surplus element.
    EXPECT_EQ(failure<Pair>(R"(["gain"])"), "invalid length 1, expected a tuple of size 2 at line 1 column 8");
    EXPECT_EQ(failure<Pair>(R"(["gain",1,2])"), "invalid length 3, expected fewer elements in array at line 1 column 11");

    // A raw value is captured as written, inner white space included, and must be valid.
    auto raw = wire::from_json<std::vector<wire::RawJson>>(R"([ {"a" : [1, 2]} , "x\n", -0.5e3, null ])");
    ASSERT_TRUE(raw) << raw.error();
    ASSERT_EQ(raw->size(), 4u);
    // The spaces around the value, between it and the brackets or commas, are not part of the
    // captured text.
    EXPECT_EQ((*raw)[0].text, R"({"a" : [1, 2]})");
    EXPECT_EQ((*raw)[1].text, R"("x\n")");
    EXPECT_EQ((*raw)[2].text, "-0.5e3");
    // Captured texts are written back unchanged: `-0.5e3` is not normalised and the inner spaces
    // stay. Only the separators between the elements are new.
    EXPECT_EQ(wire::to_json(*raw), R"([{"a" : [1, 2]},"x\n",-0.5e3,null])");
    EXPECT_EQ(failure<wire::RawJson>(R"({"a":})"), "expected value at line 1 column 6");
}

// Every cut of a valid text fails cleanly as a truncated text.
TEST(WireReader, TruncatedTextsFailCleanly)
{
    // Contains a two-byte character, escaped quotes, a surrogate pair and a number with fraction
    // and exponent, so that cuts fall inside each of them.
    const std::string text =
        R"({"tree":{"type":"all","children":[{"type":"leaf","predicate":{"kind":"title_contains",)"
        R"("value":"Café \"live\" \ud83c\udfb5"}},{"type":"not","child":{"type":"leaf",)"
        R"("predicate":{"kind":"bpm_max","value":-1.25e2}}}]},"sort":"title_asc","limit":20})";
    // The uncut text must read first; otherwise the failures below would prove nothing about
    // truncation.
    ASSERT_EQ(failure<CustomRuleSet>(text), "");
    // Runs from the empty text to the text without its last brace, so no cut can be a complete
    // value.
    for (std::size_t cut = 0; cut < text.size(); ++cut) {
        const std::string message = failure<CustomRuleSet>(std::string_view(text).substr(0, cut));
        // rfind with position 0 can match only at the start, which makes this a prefix test. The
        // rest of the message differs with the construct that was cut.
        EXPECT_EQ(message.rfind("EOF while parsing", 0), 0u) << cut << ": " << message;
    }
}

// Corrupting any byte never crashes; whatever still reads writes back to a readable text.
TEST(WireReader, CorruptedBytesNeverCrash)
{
    // One leaf is written in array form, so the corruption reaches that way of reading unions and
    // records too.
    const std::string text =
        R"({"tree":{"type":"any","children":[{"type":"leaf","predicate":{"kind":"tag_contains","key":"MOOD",)"
        R"("value":"calm"}},["leaf",["year_min",1990]]]},"sort":"random","limit":20})";
    ASSERT_EQ(failure<CustomRuleSet>(text), "");
    // Structural characters, pieces of numbers, a NUL, a byte that never occurs in UTF-8 (FF) and
    // one that opens a two-byte sequence (C3).
    const char replacements[] = {'\0', '"', '\\', '{', '}', '[', ']', ',', ':', '9', '-', 'e', '\xff', '\xc3'};
    for (std::size_t i = 0; i < text.size(); ++i) {
        for (char r : replacements) {
            std::string mutated = text;
            mutated[i] = r;
            auto rules = wire::from_json<CustomRuleSet>(mutated);
            // Some changes leave valid rules, such as another letter in `calm` or a replacement
            // equal to the original byte. Either outcome is accepted, but each has a condition to
            // meet.
            if (rules) {
                const std::string again = wire::to_json(*rules);
                // The written text only has to be readable; the values are not compared.
                EXPECT_TRUE(wire::from_json<CustomRuleSet>(again)) << again;
            } else {
                // A failure must come with a message, not with an empty error.
                EXPECT_FALSE(rules.error().empty());
            }
        }
    }
}

} // namespace
} // namespace wire_test
