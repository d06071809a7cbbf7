// A plug-in's view descriptor passes only as one well-formed JSON value; every
// other text is refused with a message that names the plug-in and the fault.
#include <gtest/gtest.h>

#include <string>

#include "app/plugins/ui/view_descriptor.hpp"

namespace larkspin::plugins_ui {
namespace {

// Gives `depth` opening brackets followed by as many closing ones, for instance [[]] for 2. The
// tests use it on both sides of the nesting limit: 127 passes, 128 is refused.
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ViewDescriptor, OneWellFormedValuePasses) {
    // Some of these look doubtful but must pass: a key given twice, white space around the value,
    // and a character written either as an escaped surrogate pair or as raw UTF-8 bytes. The raw
    // string literals leave the escapes for the parser to read.
    const std::string passing[] = {
        "null", "0", "[]", "{}", R"("text")", "{} ", "{}\n", " \t\r\n[1, 2.5e3, -0.0, true, false, null] ",
        R"({"kind":"list","kind":"dup","items":[{"label":"é"}],"n":1.0,"m":1e2})", R"("\ud83c\udfb5 \n \u00e9")",
        "\"caf\xC3\xA9 \xF0\x9F\x8E\xB5\"", nested_arrays(127),
    };
    for (const auto& text : passing) EXPECT_TRUE(parse_view_descriptor("p", text)) << text;
}

TEST(ViewDescriptor, AnythingElseNamesThePluginAndTheFault) {
    struct Case {
        std::string text;
        std::string fault;  // the description after ": invalid view descriptor: "
    };
    const Case cases[] = {
        {"{} x", "trailing characters at line 1 column 4"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"{}{}", "trailing characters at line 1 column 3"},  // two texts
        {"1 2", "trailing characters at line 1 column 3"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{\n  \"a\": 1\n} //", "trailing characters at line 3 column 3"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{a:1}", "key must be a string at line 1 column 2"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulL", "expected ident at line 1 column 4"},
        {"x", "expected value at line 1 column 1"},
        {"01", "invalid number at line 1 column 2"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.x", "invalid number at line 1 column 3"},
        {"1e400", "number out of range at line 1 column 5"},
        {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {R"("\x")", "invalid escape at line 1 column 3"},
        {R"("\udc00")", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\xC3\x28\"", "invalid unicode code point at line 1 column 4"},    // broken UTF-8 in a string
        {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 5"}, // an encoded surrogate
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},              // a byte-order mark
        {nested_arrays(128), "recursion limit exceeded at line 1 column 128"},
    };
    for (const auto& c : cases) {
        auto checked = parse_view_descriptor("com.example.viz", c.text);
        // Stops at the first text that passes, since error() may not be read from a successful
        // result.
        ASSERT_FALSE(checked) << c.text;
        // Compares the whole message, so the wording, the position and the prefix with the
        // plug-in's name are all fixed for every case.
        EXPECT_EQ(checked.error().to_string(), "plugin com.example.viz: invalid view descriptor: " + c.fault) << c.text;
    }
}

// The id is neither trimmed nor checked here. Its own outer spaces stay, which gives two spaces
// after "plugin" and one before the colon.
TEST(ViewDescriptor, ThePluginIdStandsInTheMessageAsReceived) {
    auto checked = parse_view_descriptor(" odd id: x ", "[1,]");
    ASSERT_FALSE(checked);
    EXPECT_TRUE(checked.error().to_string().starts_with("plugin  odd id: x : invalid view descriptor: trailing comma"))
        << checked.error().to_string();
}

}  // namespace
}  // namespace larkspin::plugins_ui
