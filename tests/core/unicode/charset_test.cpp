#include "core/unicode/charset.hpp"

#include <gtest/gtest.h>

#include <string>

namespace larkspin {
namespace {

using unicode::Malformed;

TEST(CharsetDecode, EachModeOnCleanAndBrokenInput) {
    struct Case {
        std::string bytes;
        const char* charset;
        Malformed mode;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        // "日本" in Shift_JIS; the second copy is cut inside a two-byte character.
        {"\x93\xfa\x96\x7b", "windows-31j", Malformed::Stop, "日本"},
        {"\x93\xfa\x96", "windows-31j", Malformed::Stop, std::nullopt},
        // The substitute is the converter's own: SUB for this legacy one, U+FFFD for UTF-8.
        {"\x93\xfa\x96", "windows-31j", Malformed::Replace, "日\x1A"},
        {"a\xE6\x97", "UTF-8", Malformed::Replace, "a\xEF\xBF\xBD"},
        {"a\xE6\x97", "UTF-8", Malformed::Stop, std::nullopt},
        {"caf\xe9", "windows-1252", Malformed::Stop, "café"},
        // Supplementary characters come through whole (a surrogate pair in UTF-16).
        {std::string("\x3d\xd8\x00\xde", 4), "UTF-16LE", Malformed::Stop, "\xF0\x9F\x98\x80"},
        // An unpaired surrogate fails a strict decode and is U+FFFD otherwise.
        {std::string("a\x00\x3d\xd8", 4), "UTF-16LE", Malformed::Stop, std::nullopt},
        {std::string("a\x00\x3d\xd8", 4), "UTF-16LE", Malformed::Replace, "a\xEF\xBF\xBD"},
        {"", "gb18030", Malformed::Stop, ""},
        {"abc", "no-such-charset", Malformed::Replace, std::nullopt},
        {"abc", nullptr, Malformed::Replace, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unicode::decode(c.bytes, c.charset, c.mode), c.expected)
            << (c.charset ? c.charset : "null") << " " << c.bytes;
    }
}

TEST(CharsetDecode, OutputLimitIsExact) {
    // Three UTF-8 bytes per character: 1,000 characters are 3,000 bytes.
    std::string sjis;
    for (int i = 0; i < 1000; ++i) sjis += "\x82\xa0";  // あ
    EXPECT_EQ(unicode::decode(sjis, "windows-31j", Malformed::Stop, 3000)->size(), 3000u);
    EXPECT_FALSE(unicode::decode(sjis, "windows-31j", Malformed::Stop, 2999));
}

TEST(CharsetDetect, NamesTheCharsetOfALongText) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd\x90\xa2\x8a\x45";  // こんにちは世界
    const auto guesses = unicode::detect_charsets(text);
    ASSERT_FALSE(guesses.empty());
    EXPECT_EQ(guesses.front(), "Shift_JIS");
}

}  // namespace
}  // namespace larkspin
