/*
 * Checks the common entry points that read and write lyrics in a format chosen by the caller.
 * parse_as gives a document or an error, and write_as gives an outcome that holds either the
 * written text or the place of a missing time. The tests cover how the format and the options
 * steer the result, and the last one joins detection, reading and writing in one loop.
 */
#include "core/lyrics/lyrics_doc.hpp"

#include <gtest/gtest.h>

#include "core/lyrics/detect_format.hpp"
#include "core/lyrics/lrc.hpp"
#include "support/lyric_builders.hpp"

namespace larkspin {
namespace {

using lyrics::Format;
using lyrics::LyricsWriteOutcome;
using lyrics::write_outcome::Unsynced;
using lyrics::write_outcome::Written;

TEST(LyricsDocEntry, ParsesInTheGivenFormat) {
    // The given format decides, not the look of the text: as Plain the stamp stays part of the
    // words, while EnhancedLrc reads it as a time and accepts a line without word stamps.
    const auto plain = lyrics_doc::parse_as("[00:01.00]a", Format::Plain);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->lines, std::vector<lyrics::Line>{test::text_line(std::nullopt, "[00:01.00]a")});
    const auto lrc = lyrics_doc::parse_as("[00:01.00]a", Format::EnhancedLrc);
    ASSERT_TRUE(lrc);
    EXPECT_EQ(lrc->lines, std::vector<lyrics::Line>{test::text_line(1000, "a")});
    const auto ttml = lyrics_doc::parse_as("<?xml version=\"1.0\"?><timedtext/>", Format::Ttml);
    ASSERT_FALSE(ttml);
    EXPECT_EQ(lyrics::to_string(ttml.error()), "not a TTML document (root element is <timedtext>)");
}

TEST(LyricsDocEntry, WritesByFormatWithTheOptions) {
    const lyrics::LyricsWriteOptions none{};
    EXPECT_EQ(lyrics_doc::write_as(lyrics::Document{}, Format::Lrc, none), LyricsWriteOutcome{Written{""}});

    auto doc = test::document_of({test::text_line(1000, "Hello"), test::text_line(2000, "Bye")});
    doc.lines[0].translations = {{std::nullopt, "Salut"}};
    doc.metadata.title = "T";
    EXPECT_EQ(lyrics_doc::write_as(doc, Format::Lrc, none), LyricsWriteOutcome{Written{"[ti:T]\n[00:01.00]Hello\n[00:02.00]Bye\n"}});
    EXPECT_EQ(lyrics_doc::write_as(doc, Format::Lrc, {.translations = true}),
              LyricsWriteOutcome{Written{"[ti:T]\n[00:01.00]Hello\n[00:01.00]Salut\n[00:02.00]Bye\n"}});
    // TTML output carries the translation even with default options, whereas LRC needs the option
    // set. The ASSERT comes first because std::get throws when another alternative is held.
    const auto ttml = lyrics_doc::write_as(doc, Format::Ttml, none);
    ASSERT_TRUE(std::holds_alternative<Written>(ttml));
    EXPECT_NE(std::get<Written>(ttml).content.find(">Salut</text>"), std::string::npos);
    EXPECT_EQ(lyrics_doc::write_as(doc, Format::Plain, none), LyricsWriteOutcome{Written{"Hello\nBye\n"}});

    // Enhanced output needs word times: none at all names the line, not a word.
    const auto untimed = test::document_of({test::text_line(std::nullopt, "a b")});
    EXPECT_EQ(lyrics_doc::write_as(untimed, Format::EnhancedLrc, none), LyricsWriteOutcome{(Unsynced{0, std::nullopt})});
    // The line has a start but its words have none. The error names word 1, not word 0, as the
    // first word can begin with its line.
    const auto partly = test::document_of({test::text_line(1000, "a b")});
    EXPECT_EQ(lyrics_doc::write_as(partly, Format::EnhancedLrc, none), LyricsWriteOutcome{(Unsynced{0, 1})});
    EXPECT_TRUE(std::holds_alternative<Written>(lyrics_doc::write_as(partly, Format::Lrc, none)));
}

// The table of the issue: LRC texts of every kind read as they should and come
// back unchanged through the writer and the reader.
TEST(LyricsDocEntry, LrcTextsRoundTripThroughTheDocument) {
    // Documents are compared, not texts, because the writer may choose another form. The repeated
    // chorus stamp becomes lines at 10000 and 70000 around the verse at 20000, and the offset is
    // worked into the times, giving 500 and 2500. The two lines at zero must stay two lines
    // instead of becoming a line and its translation.
    const char* texts[] = {
        "[00:10.00][01:10.00]Chorus line\n[00:20.00]Verse\n",
        "[00:05.00]Hello\n[00:05.00]Bonjour\n[00:09.00]\n",
        "[offset:+500]\n[00:01.00]a\n[00:03.00]b\n",
        "[00:00.00]one\n[00:00.00]two\n",
        "[ti:Title]\n[ar:Artist]\n[al:Album]\n[au:Writer]\n[00:01.00]<00:01.00>Hel<00:01.40>lo <00:02.00>\n",
    };
    for (const char* text : texts) {
        const Format format = lyrics::detect_format(text);
        const auto doc = lyrics_doc::parse_as(text, format);
        ASSERT_TRUE(doc);
        // Without translations in the output, Bonjour would be lost and the second text could not
        // compare equal.
        const auto written = lyrics_doc::write_as(*doc, format, {.translations = true});
        ASSERT_TRUE(std::holds_alternative<Written>(written)) << text;
        const auto again = lyrics_doc::parse_as(std::get<Written>(written).content, format);
        EXPECT_EQ(*again, *doc) << text << "\nwritten as\n" << std::get<Written>(written).content;
    }
}

}  // namespace
}  // namespace larkspin
