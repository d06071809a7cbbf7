/*
 * Checks the way back from a Document to LRC text: the rounding of stamps, the blank stamps that
 * mark line ends, the enhanced form with word stamps, and the headers. Most tests go through
 * written(), which expects success; those about missing times call lyrics::lrc::write directly and
 * look at its error. The last two tests also feed the output to the reader, so they depend on both
 * directions agreeing.
 */
#include <gtest/gtest.h>

#include "core/lyrics/lrc.hpp"
#include "support/lyric_builders.hpp"

namespace larkspin {
namespace {

using test::document_of;
using lyrics::Document;
using lyrics::Line;
using lyrics::Word;
using lyrics::lrc::LrcWriteOptions;

using test::text_line;

std::string written(const Document& doc, LrcWriteOptions options = {}) {
    auto out = lyrics::lrc::write(doc, options);
    // The message is built only when the check fails, so error() is read only when there is one.
    // The check is not fatal, and the caller goes on with an empty string.
    EXPECT_TRUE(out) << "unsynced at line " << out.error().line;
    return out ? *out : std::string();
}

TEST(LrcStampText, RoundsToHundredthsOrKeepsMilliseconds) {
    // Hundredths are rounded half up, and the carry must reach the higher fields: 1995 becomes
    // 02.00 and 59999 becomes 01:00.00. Minutes do not roll over into hours, so 6000000 / 60000 is
    // written as 100.
    const std::tuple<std::uint64_t, bool, const char*> cases[] = {
        {12344, false, "00:12.34"}, {12345, false, "00:12.35"}, {1995, false, "00:02.00"},
        {6000000, false, "100:00.00"}, {0, false, "00:00.00"}, {61005, true, "01:01.005"},
        {59999, false, "01:00.00"},
    };
    for (const auto& [ms, three, text] : cases) EXPECT_EQ(lyrics::lrc::stamp_text(ms, three), text) << ms;
}

TEST(LrcWriter, EndLinesOnlyWhereTheNextLineDoesNotBeginAtOnce) {
    // An end at 3000 leaves a gap before 4000 and needs a blank stamp. An end at or after the next
    // start needs none, and the last line has no next start, so its end is written.
    EXPECT_EQ(written(document_of({text_line(0, "first", 3000), text_line(4000, "second")})),
              "[00:00.00]first\n[00:03.00]\n[00:04.00]second\n");
    EXPECT_EQ(written(document_of({text_line(0, "first", 4000), text_line(4000, "second", 6000)})),
              "[00:00.00]first\n[00:04.00]second\n[00:06.00]\n");
    EXPECT_EQ(written(document_of({text_line(0, "first", 5000), text_line(4000, "second")})),
              "[00:00.00]first\n[00:04.00]second\n");
    EXPECT_EQ(written(Document{}), "");
}

TEST(LrcWriter, EnhancedFormNeedsEveryWordTimed) {
    Line line;
    line.end_ms = 2000;
    line.begin_ms = 1000;
    line.words = {Word{"Hel", 1000, std::nullopt, true}, Word{"lo", 1400, std::nullopt, false}};
    EXPECT_EQ(written(document_of({line}), {.enhanced = true}), "[00:01.00]<00:01.00>Hel<00:01.40>lo <00:02.00>\n");
    EXPECT_EQ(written(document_of({line}), {.enhanced = true, .millisecond_stamps = true}),
              "[00:01.000]<00:01.000>Hel<00:01.400>lo <00:02.000>\n");

    Line gap = text_line(5000, "a b");
    gap.words[0].begin_ms = 5000;
    const auto doc = document_of({Line{}, line, gap});
    const auto enhanced = lyrics::lrc::write(doc, {.enhanced = true});
    ASSERT_FALSE(enhanced);
    // Both numbers count from zero, and the empty line at the front counts too: index 2 is gap,
    // and word 1 is its untimed b. The plain form below writes the same document, because it needs
    // line times only.
    EXPECT_EQ(enhanced.error(), (lyrics::write_outcome::Unsynced{2, 1}));
    EXPECT_EQ(written(doc, {}), "[00:01.00]Hello\n[00:02.00]\n[00:05.00]a b\n");

    const auto untimed = lyrics::lrc::write(document_of({text_line(std::nullopt, "a")}), {.enhanced = true});
    ASSERT_FALSE(untimed);
    EXPECT_EQ(untimed.error(), (lyrics::write_outcome::Unsynced{0, std::nullopt}));
}

TEST(LrcWriter, HeadersAndTranslations) {
    // Two lines: a file whose every line shares one stamp would read back as untimed lines.
    Document doc = document_of({text_line(1000, "Hello"), text_line(2000, "Bye")});
    doc.metadata.title = "Two\nlines ";
    doc.metadata.album = "Album";
    doc.metadata.language = "en";
    doc.metadata.songwriters = {"A", "B  C"};
    doc.lines[0].translations = {{"fr", "Bonjour\ttoi"}, {std::nullopt, "Hallo"}};
    // Line breaks and runs of spaces inside a value would break the one-line form, so they become
    // single spaces. Songwriters share one header, and the language gets none.
    EXPECT_EQ(written(doc), "[ti:Two lines]\n[al:Album]\n[au:A, B C]\n[00:01.00]Hello\n[00:02.00]Bye\n");
    EXPECT_EQ(written(doc, {.headers = false}), "[00:01.00]Hello\n[00:02.00]Bye\n");
    const std::string with_translations = written(doc, {.translations = true});
    EXPECT_EQ(with_translations,
              "[ti:Two lines]\n[al:Album]\n[au:A, B C]\n[00:01.00]Hello\n[00:01.00]Bonjour toi\n[00:01.00]Hallo\n"
              "[00:02.00]Bye\n");
    // The round trip is lossy here: the fr mark of the first translation is gone, and the two
    // songwriters come back as one string.
    const auto back = lyrics::lrc::parse(with_translations);
    ASSERT_EQ(back.lines.size(), 2u);
    EXPECT_EQ(back.lines[0].translations,
              (std::vector<lyrics::Translation>{{std::nullopt, "Bonjour toi"}, {std::nullopt, "Hallo"}}));
    EXPECT_EQ(back.metadata.title, "Two lines");
    EXPECT_EQ(back.metadata.songwriters, (std::vector<std::string>{"A, B C"}));
}

TEST(LrcWriter, WriteThenReadRoundTrips) {
    // These texts already have the writer's own form, with stamps in hundredths and an end only
    // where it is needed, so they can be compared letter by letter.
    const char* texts[] = {
        "[00:01.00]one\n[00:03.50]\n[00:05.00]two\n[00:07.25]three\n[00:09.00]\n",
        "[00:10.00]<00:10.00>Hel<00:10.40>lo <00:11.00>world <00:12.00>\n"
        "[00:13.00]<00:13.00>again <00:14.00>\n",
        "[ti:Song]\n[ar:Artist]\n[00:01.00]a\n[00:01.00]translated\n[00:02.00]b\n[00:03.00]\n",
    };
    for (const char* text : texts) {
        const auto doc = lyrics::lrc::parse(text);
        const bool enhanced = lyrics::lrc::has_word_stamps(text);
        const std::string again = written(doc, {.enhanced = enhanced, .translations = true});
        EXPECT_EQ(again, text);
        EXPECT_EQ(lyrics::lrc::parse(again), doc) << text;
    }
}

}  // namespace
}  // namespace larkspin
