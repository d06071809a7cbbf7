/*
 * Checks the plain text format, where a line is only its words and no times are read or written.
 * Reading and writing both reduce blank lines to single separators between texts, so a document
 * may come back from a round trip with fewer empty lines than it had.
 */
#include "core/lyrics/plain.hpp"

#include "support/lyric_builders.hpp"

#include <gtest/gtest.h>

namespace larkspin {
namespace {

using lyrics::Line;
using lyrics::Word;

Line words_line(std::vector<std::string> texts, bool first_joined = false) {
    Line line;
    for (auto& t : texts) line.words.push_back(Word{std::move(t), std::nullopt, std::nullopt, false});
    // Only the first word can be joined to its successor, and front() on an empty vector would be
    // undefined.
    if (!line.words.empty()) line.words.front().joined = first_joined;
    return line;
}

TEST(PlainLyrics, ReadsOneEmptyLinePerRunOfBlankLinesBetweenText) {
    // Both byte order marks are skipped, and the line holding one space counts as blank. The two
    // blank lines after a become one empty Line, while those at either end vanish.
    const auto doc = lyrics::plain::parse("\xEF\xBB\xBF\xEF\xBB\xBF\n \na\r\n\n\n  b c  \n\n");
    ASSERT_EQ(doc.lines.size(), 3u);
    EXPECT_EQ(doc.lines[0], words_line({"a"}));
    EXPECT_EQ(doc.lines[1], Line{});
    EXPECT_EQ(doc.lines[2], words_line({"b", "c"}));
    EXPECT_TRUE(doc.agents.empty());
    EXPECT_EQ(doc.metadata, lyrics::Metadata{});

    // Stamps are kept as text: the format is not second-guessed.
    const auto stamped = lyrics::plain::parse("[00:01.00]a");
    ASSERT_EQ(stamped.lines.size(), 1u);
    EXPECT_EQ(stamped.lines[0], words_line({"[00:01.00]a"}));
}

TEST(PlainLyrics, WritesLineTextsWithBlankLinesOnlyBetweenThem) {
    lyrics::Document doc;
    doc.lines = {Line{}, words_line({"a"}), Line{}, Line{}, words_line({"b"}), Line{}};
    EXPECT_EQ(lyrics::plain::write(doc), "a\n\nb\n");

    lyrics::Document joined;
    // Hel is joined, so no space follows it; the start time and the translation leave no trace in
    // the output.
    joined.lines = {words_line({"Hel", "lo", "world"}, true)};
    joined.lines[0].begin_ms = 100;
    joined.lines[0].translations = {{std::nullopt, "Salut"}};
    EXPECT_EQ(lyrics::plain::write(joined), "Hello world\n");
    EXPECT_EQ(lyrics::plain::write(lyrics::Document{}), "");

    const auto round = lyrics::plain::parse(lyrics::plain::write(doc));
    EXPECT_EQ(round.lines, (std::vector<Line>{words_line({"a"}), Line{}, words_line({"b"})}));
}

}  // namespace
}  // namespace larkspin
