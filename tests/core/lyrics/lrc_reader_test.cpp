/*
 * Checks how LRC text turns into a lyrics Document, first for the text of a single stamp and then
 * for whole files. The file tests send literal text through lyrics::lrc::parse and check the
 * result against lines built by the shared helpers. Where whole Line values are compared, a stray
 * end time or joined flag fails a case just as a wrong word does.
 */
#include <gtest/gtest.h>

#include "core/lyrics/lrc.hpp"
#include "support/lyric_builders.hpp"

namespace larkspin {
namespace {

using test::lyric_line;
using test::timed_word;
using test::untimed_word;
using lyrics::Document;
using lyrics::Line;
using lyrics::Translation;
using lyrics::Word;
using Ms = test::OptMs;


TEST(LrcStamp, ReadsMinutesSecondsAndFractions) {
    // The input is the text between the brackets. Fraction digits count by their place: 12.3 gives
    // 12000 + 300, while 02.005 gives 2000 + 5, and a colon may stand for the dot, so 00:05:7 is
    // 5000 + 700. The cases ending in 51.615 and 51.616 sit on the edge of 64 bits:
    // 307445734561825 * 60000 + 51615 is the largest std::uint64_t, and one millisecond more must
    // give nullopt instead of wrapping to a small time.
    const std::pair<const char*, Ms> cases[] = {
        {"00:12.3", 12300},   {"00:12.345", 12345}, {"00:12.3456", std::nullopt}, {"00:60.00", std::nullopt},
        {"01:02:50", 62500},  {" 1 : 2 ", 62000},   {"1:2.5", 62500},             {"01:02.05", 62050},
        {"01:02.005", 62005}, {"+1:+2", 62000},     {"1:2.", std::nullopt},       {"1:2.+5", std::nullopt},
        {"++1:2", std::nullopt}, {"-1:2", std::nullopt}, {"12", std::nullopt},    {":12", std::nullopt},
        {"1:", std::nullopt}, {"ar:Someone", std::nullopt}, {"1000:00.00", 60'000'000},
        {"307445734561825:51.615", 18446744073709551615u}, {"307445734561825:51.616", std::nullopt},
        {"99999999999999999999:00", std::nullopt}, {"00:123", std::nullopt}, {"1234567890:00.00", 74'074'073'400'000},
        {"00:05.", std::nullopt}, {"00:05:7", 5700},
        {"100:12.34", 6'012'340}, {"999999999:59.999", 59'999'999'999'999}, {"01:6a.00", std::nullopt},
        {"1:00.00", 60'000},
    };
    for (const auto& [inside, ms] : cases) EXPECT_EQ(lyrics::lrc::parse_stamp(inside), ms) << inside;
}

TEST(LrcReader, LineRules) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<Line> lines;
    };
    // With repeated stamps, word times are relative to the first stamp as written. In the rhythm
    // case the second stamp is 60000 later, so b moves from 10500 to 70500; with 20000 written
    // before 5000, the word moves back by 15000. A word stamp that closes a line starts no word
    // but ends the last word and the line, as <00:03.00> does for world. Hel is joined to lo
    // because no space stands between them.
    const Case cases[] = {
        {"tenths", "[00:12.3]x", {lyric_line(12300, {untimed_word("x")})}},
        {"bad stamps skip the line", "[00:12.3456]x\n[00:60.00]y", {}},
        {"colon before the fraction", "[01:02:50]x", {lyric_line(62500, {untimed_word("x")})}},
        {"repeated stamps keep the word rhythm",
         "[00:10.00][01:10.00]<00:10.00>a <00:10.50>b",
         {lyric_line(10000, {timed_word("a", 10000), timed_word("b", 10500)}),
          lyric_line(70000, {timed_word("a", 70000), timed_word("b", 70500)})}},
        {"stamps in any order are sorted, earlier stamps move words back",
         "[00:20.00][00:05.00]<00:20.00>a",
         {lyric_line(5000, {timed_word("a", 5000)}), lyric_line(20000, {timed_word("a", 20000)})}},
        {"a blank stamp ends the line before it",
         "[00:10.00]a\n[00:15.00]",
         {lyric_line(10000, {untimed_word("a")}, 15000)}},
        {"a later line takes the end instead",
         "[00:10.00]a\n[00:12.00]b\n[00:15.00]",
         {lyric_line(10000, {untimed_word("a")}), lyric_line(12000, {untimed_word("b")}, 15000)}},
        {"a blank stamp before all text changes nothing", "[00:01.00]\n[00:10.00]a", {lyric_line(10000, {untimed_word("a")})}},
        {"angle brackets that are no stamp stay text", "[00:01.00]a<b>c", {lyric_line(1000, {untimed_word("a<b>c")})}},
        {"a second tag that is no stamp starts the text", "[00:01.00][x]text",
         {lyric_line(1000, {untimed_word("[x]text")})}},
        {"a tag without colon skips the line", "[x][00:01.00]text", {}},
        {"header followed by text drops the text", "[ar:A]Hello", {}},
        {"plain lines contribute nothing", "just words\n[00:01.00]a", {lyric_line(1000, {untimed_word("a")})}},
        {"syllable timing",
         "[00:01.00]<00:01.00>Hel<00:01.40>lo <00:02.00>world <00:03.00>",
         {lyric_line(1000, {timed_word("Hel", 1000, std::nullopt, true), timed_word("lo", 1400), timed_word("world", 2000, 3000)},
                  3000)}},
        {"a space-only segment closes the word before",
         "[00:01.00]<00:01.00>a<00:01.50> <00:02.00>b",
         {lyric_line(1000, {timed_word("a", 1000, 1500), timed_word("b", 2000)})}},
        {"text before the first word stamp is an untimed word",
         "[00:01.00]so <00:02.00>far",
         {lyric_line(1000, {untimed_word("so"), timed_word("far", 2000)})}},
        {"several words in one segment: only the first is timed",
         "[00:01.00]<00:01.00>one two<00:02.00>",
         {lyric_line(1000, {timed_word("one", 1000), timed_word("two", std::nullopt, 2000)}, 2000)}},
        {"CRLF and byte order marks", "\xEF\xBB\xBF[00:01.00]a\r\n[00:02.00]b\r\n",
         {lyric_line(1000, {untimed_word("a")}), lyric_line(2000, {untimed_word("b")})}},
    };
    for (const auto& c : cases) EXPECT_EQ(lyrics::lrc::parse(c.text).lines, c.lines) << c.name;
}

TEST(LrcReader, EqualStampsBecomeTranslations) {
    const auto doc = lyrics::lrc::parse("[00:10.00]Hello world\n[00:10.00]Bonjour  le monde\n[00:10.00]Hallo Welt\n"
                                        "[00:20.00]<00:20.00>Next <00:21.00>one\n[00:20.00]<00:20.00>Suivant");
    // The first line with a stamp stays the line, and later ones become its translations in file
    // order, without a language. They keep only their text: runs of spaces shrink to one, and the
    // word stamp before Suivant is dropped.
    ASSERT_EQ(doc.lines.size(), 2u);
    EXPECT_EQ(doc.lines[0].translations,
              (std::vector<Translation>{{std::nullopt, "Bonjour le monde"}, {std::nullopt, "Hallo Welt"}}));
    EXPECT_EQ(doc.lines[1].translations, (std::vector<Translation>{{std::nullopt, "Suivant"}}));

    // A line whose words are timed later than its stamp is a line of its own.
    const auto own = lyrics::lrc::parse("[00:10.00]a\n[00:10.00]<00:11.00>b");
    ASSERT_EQ(own.lines.size(), 2u);
    EXPECT_TRUE(own.lines[0].translations.empty());
}

// When all stamps are zero the file carries no timing, so equal stamps say nothing about
// translations. The texts stay separate lines at 0, and the closing blank stamp gives the last one
// no end.
TEST(LrcReader, AllZeroFileKeepsItsLinesAsTheyStand) {
    const auto doc = lyrics::lrc::parse("[offset:+500]\n[00:00.00]one\n[00:00.00]two\n[00:00.00]three\n[00:00.00]");
    EXPECT_EQ(doc.lines, (std::vector<Line>{lyric_line(0, {untimed_word("one")}), lyric_line(0, {untimed_word("two")}),
                                            lyric_line(0, {untimed_word("three")})}));
    // One real stamp among them makes the file timed: equal stamps are translations again.
    const auto timed_doc = lyrics::lrc::parse("[00:00.00]one\n[00:00.00]two\n[00:12.30]three\n[00:15.00]four");
    ASSERT_EQ(timed_doc.lines.size(), 3u);
    EXPECT_EQ(timed_doc.lines[0].translations, (std::vector<Translation>{{std::nullopt, "two"}}));
}

TEST(LrcReader, HeadersAndOffset) {
    const auto doc = lyrics::lrc::parse(
        "[TI:Song]\n[ti:]\n[ar: A ]\n[al:Album]\n[au:One]\n[au:Two]\n[lang:fr]\n[by:x]\n[length:3:00]\n"
        "[offset:+500]\n[00:00.20]early\n[00:01.00]<00:01.00>a <00:01.60>b<00:02.00>\n[00:03.00]");
    // The later empty [ti:] does not clear the title, and the tag name is matched without regard
    // to case.
    EXPECT_EQ(doc.metadata.title, "Song");
    EXPECT_EQ(doc.metadata.artist, "A");
    EXPECT_EQ(doc.metadata.album, "Album");
    EXPECT_EQ(doc.metadata.language, "fr");
    EXPECT_EQ(doc.metadata.songwriters, (std::vector<std::string>{"One", "Two"}));
    EXPECT_TRUE(doc.agents.empty());
    // A positive offset makes everything earlier: 1000, 1600 and 2000 become 500, 1100 and 1500,
    // while 200 - 500 stops at 0. The closing word stamp has already ended the second line, so the
    // blank stamp at 3000 does not replace that end.
    EXPECT_EQ(doc.lines, (std::vector<Line>{lyric_line(0, {untimed_word("early")}),
                                            lyric_line(500, {timed_word("a", 500), timed_word("b", 1100, 1500)}, 1500)}));

    // A later offset replaces the earlier one instead of adding to it: 1000 + 200 = 1200.
    const auto later = lyrics::lrc::parse("[offset:+500]\n[offset:-200]\n[00:01.00]a");
    EXPECT_EQ(later.lines, (std::vector<Line>{lyric_line(1200, {untimed_word("a")})}));
    // An unreadable value puts the offset back to 0, whereas the empty value in the next case
    // leaves the earlier 500 in force.
    const auto unreadable = lyrics::lrc::parse("[offset:500]\n[offset:abc]\n[00:01.00]a");
    EXPECT_EQ(unreadable.lines, (std::vector<Line>{lyric_line(1000, {untimed_word("a")})}));
    const auto empty_value = lyrics::lrc::parse("[offset:500]\n[offset:]\n[00:01.00]a");
    EXPECT_EQ(empty_value.lines, (std::vector<Line>{lyric_line(500, {untimed_word("a")})}));
    const auto la = lyrics::lrc::parse("[la:de]\n[ar:A]Hello");
    EXPECT_EQ(la.metadata.language, "de");
    EXPECT_EQ(la.metadata.artist, "A");
    EXPECT_TRUE(la.lines.empty());
}

}  // namespace
}  // namespace larkspin
