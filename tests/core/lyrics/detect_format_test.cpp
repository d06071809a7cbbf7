/*
 * Feeds short texts to the format detector and checks which of four lyric formats it reports. Line
 * stamps mean LRC, word stamps after a line stamp mean the enhanced form, XML markers near the
 * start mean TTML, and everything else here is plain text. A second table tests the word-stamp
 * search by itself.
 */
#include "core/lyrics/detect_format.hpp"

#include <gtest/gtest.h>

#include "support/lyric_builders.hpp"

#include "core/lyrics/lrc.hpp"

namespace larkspin {
namespace {

using lyrics::Format;

TEST(DetectFormat, TellsTheFourFormatsApart) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        std::string name;
        std::string text;
        Format format;
    };
    // Several cases come in pairs around a limit. A stamp counts after 39 lines but not after 40,
    // blank ones included. The 600 leading characters push the namespace past the first 512. In
    // "[00:<1:2>]x" the word stamp lies before the closing bracket, so the line counts as plain
    // LRC.
    const Case cases[] = {
        {"byte order marks before a stamp", bom + bom + bom + "[00:12.00]Hello", Format::Lrc},
        {"word stamps", "[00:12.00]<00:12.00>Hel<00:12.40>lo", Format::EnhancedLrc},
        {"a header is not a stamp", "[ar:Someone]", Format::Plain},
        {"shorter than seven bytes", "[00:1", Format::Plain},
        {"one-digit minutes are no stamp shape", "[0:12.00]Hello", Format::Plain},
        {"indented stamp", "  \t[00:12.00]Hello", Format::Lrc},
        {"word stamp before the line stamp's end does not count", "[00:<1:2>]x", Format::Lrc},
        {"stamp on line 40", test::repeated_lines("words", 39) + "[00:12.00]x\n", Format::Lrc},
        {"stamp on line 41", test::repeated_lines("words", 40) + "[00:12.00]x\n", Format::Plain},
        {"blank lines count", test::repeated_lines("", 40) + "[00:12.00]x\n", Format::Plain},
        {"enhanced after a plain stamped line", "[00:01.00]a\n[00:02.00]<00:02.00>b", Format::EnhancedLrc},
        {"upper-case declaration", "<?XML version=\"1.0\"?><tt/>", Format::Ttml},
        {"indented upper-case tt", "  <TT xmlns=\"x\">", Format::Ttml},
        {"tt without attributes", "<tt></tt>", Format::Ttml},
        {"tt is a prefix of another name", "<ttx>", Format::Plain},
        {"namespace attribute in the head", "<root xmlns=\"http://www.w3.org/ns/ttml\">", Format::Ttml},
        {"namespace attribute in single quotes", "<root xmlns='http://www.w3.org/ns/ttml'>", Format::Plain},
        {"namespace attribute past 512 characters", std::string(600, 'x') + "xmlns=\"http://www.w3.org/ns/ttml\"",
         Format::Plain},
        {"timedtext", "<timedtext format=\"3\">", Format::Ttml},
        {"plain text", "Hello\nworld", Format::Plain},
        {"empty", "", Format::Plain},
    };
    for (const auto& c : cases) EXPECT_EQ(lyrics::detect_format(c.text), c.format) << c.name;
}

TEST(LrcWordStamps, OnlyAngleBracketClockTimes) {
    // Digits are needed right after "<" and right after the first colon, and ">" must close the
    // stamp; a dot or colon after the seconds may stand without digits. "<<01:02>" shows that a
    // failed try at the first "<" must not skip the second one.
    const std::pair<const char*, bool> cases[] = {
        {"<1:2>", true},           {"<01:02.>", true},    {"<01:02.50>", true}, {"<01:02:>", true},
        {"a <00:01.00> b", true},  {"<:12>", false},      {"<01:>", false},     {"<01:02.5x>", false},
        {"[00:01.00]a", false},    {"a < b", false},      {"<01:0", false},     {"<a1:02>", false},
        {"<<01:02>", true},        {"< 01:02>", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(lyrics::lrc::has_word_stamps(text), expected) << text;
}

}  // namespace
}  // namespace larkspin
