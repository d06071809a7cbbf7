/*
 * Pins the ASCII-only string helpers: lower-casing, comparison with a lower-case word, trimming,
 * splitting and joining. Bytes outside ASCII pass through unchanged throughout, so UTF-8 text
 * keeps its encoding.
 */
#include "core/base/strings.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace larkspin {
namespace {

using namespace std::string_view_literals;

TEST(Strings, LowerCasesOnlyAsciiLetters) {
    // The sv suffix keeps the bytes after an embedded NUL; a plain literal would become a view
    // that ends at "A".
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"Content-Type", "content-type"},
        {"AZaz@[`{09", "azaz@[`{09"},  // the neighbours of A-Z and a-z stay
        {"\xC3\x89T\xC3\x89", "\xC3\x89t\xC3\x89"},  // "ÉTÉ": UTF-8 bytes untouched
        {"\xC0\xDA\xFF", "\xC0\xDA\xFF"},  // Latin-1 capitals are not ASCII
        {"A\0B"sv, "a\0b"sv},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(base::to_lower_ascii(in), out) << in;
}

TEST(Strings, CompareLowerCasedTextWithALowerCaseWord) {
    struct Case {
        std::string_view text, lower;
        bool equal, starts;
    };
    // Only the text is folded. A text shorter than the word, such as "fals", neither equals nor
    // starts with it, and an empty word matches an empty text both ways.
    const Case cases[] = {
        {"FALSE", "false", true, true},
        {"False", "false", true, true},
        {"falsey", "false", false, true},
        {"fals", "false", false, false},
        {"UNC\\server", "unc\\", false, true},
        {"INF", "INF", false, false},  // the word is taken as given, not lower-cased
        {"", "", true, true},
        {"\xC3\x89", "\xC3\xA9", false, false},  // no Unicode case mapping
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::equals_lower_ascii(c.text, c.lower), c.equal) << c.text << " = " << c.lower;
        EXPECT_EQ(base::starts_with_lower_ascii(c.text, c.lower), c.starts) << c.text << " starts " << c.lower;
    }
}

TEST(Strings, TrimsAsciiWhiteSpaceOrOnlyBlanks) {
    struct Case {
        std::string_view in, trim, start, blanks;
    };
    // trim and trim_start remove space and \t through \r, the latter from the front only, while
    // trim_blanks stops at anything but space and tab: " \t\r\n " trims to nothing but keeps
    // "\r\n" as blanks go.
    const Case cases[] = {
        {"", "", "", ""},
        {"word", "word", "word", "word"},
        {" \t a b \t ", "a b", "a b \t ", "a b"},
        {"\n\v\f\rx\r\f\v\n", "x", "x\r\f\v\n", "\n\v\f\rx\r\f\v\n"},
        {" \t\r\n ", "", "", "\r\n"},
        {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},  // no-break space
        {"\x1Fx\x0E", "\x1Fx\x0E", "\x1Fx\x0E", "\x1Fx\x0E"},  // just outside \t..\r
    };
    for (const auto& c : cases) {
        // PrintToString escapes control characters, so a failing row can be told apart in the
        // output.
        EXPECT_EQ(base::trim(c.in), c.trim) << testing::PrintToString(c.in);
        EXPECT_EQ(base::trim_start(c.in), c.start) << testing::PrintToString(c.in);
        EXPECT_EQ(base::trim_blanks(c.in), c.blanks) << testing::PrintToString(c.in);
    }
}

TEST(Strings, SplitsAtASeparatorAndJoins) {
    using Pieces = std::vector<std::string_view>;
    EXPECT_EQ(base::split("a; b; c", "; "), (Pieces{"a", "b", "c"}));
    // The separator matches only as a whole: the leading "; " yields an empty piece, but the final
    // ";" lacks its space and stays in the text.
    EXPECT_EQ(base::split("; a;", "; "), (Pieces{"", "a;"}));  // empty pieces stay
    EXPECT_EQ(base::split("abc", ", "), (Pieces{"abc"}));
    // Empty text splits into one empty piece, not into none, so joining no parts and splitting the
    // result does not give back an empty list.
    EXPECT_EQ(base::split("", "-"), (Pieces{""}));
    const std::vector<std::string> parts = {"x", "", "z"};
    EXPECT_EQ(base::join(parts, "; "), "x; ; z");
    EXPECT_EQ(base::join(std::vector<std::string>{}, "; "), "");
}

}  // namespace
}  // namespace larkspin
