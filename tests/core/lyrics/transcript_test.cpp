/*
 * Sends input in each tested transcript format through parse_by_format and compares the resulting
 * documents. Plain text and HTML give lines without begin times, while SRT, VTT and JSON go to
 * readers that report failure for input that isn't theirs. The last test calls
 * collect_clean_values directly to pin its limits.
 */
#include "core/lyrics/transcript.hpp"

#include <gtest/gtest.h>

#include "support/lyric_builders.hpp"

namespace larkspin {
namespace {

using lyrics::transcript::TranscriptFormat;

// Checks on the way that no line has a begin time, so a caller that compares the texts also proves
// the document is untimed.
std::vector<std::string> texts_of(const lyrics::Document& doc) {
    std::vector<std::string> out;
    for (const auto& line : doc.lines) {
        EXPECT_FALSE(line.begin_ms);
        out.push_back(lyrics::line_text(line));
    }
    return out;
}

TEST(TranscriptByFormat, TextAndHtmlBecomeUntimedLines) {
    const auto parse = lyrics::transcript::parse_by_format;
    // Leading white space and letter case do not hide an HTML page that was declared as text.
    EXPECT_FALSE(parse(TranscriptFormat::Text, "  \n<HTML><body>x</body></HTML>"));
    EXPECT_FALSE(parse(TranscriptFormat::Text, "<!DOCTYPE html><p>x</p>"));
    const auto head = parse(TranscriptFormat::Text, "<head>\n  a  b \n\n   \nc\r\n");
    ASSERT_TRUE(head);
    EXPECT_EQ(texts_of(*head), (std::vector<std::string>{"<head>", "a b", "c"}));
    EXPECT_FALSE(parse(TranscriptFormat::Text, "<html")) << "five bytes are enough";
    EXPECT_TRUE(parse(TranscriptFormat::Text, "<htm"));

    const auto html = parse(TranscriptFormat::Html, "<p>First &amp; one</p><p>Second</p>");
    ASSERT_TRUE(html);
    EXPECT_EQ(texts_of(*html), (std::vector<std::string>{"First & one", "Second"}));

    std::string many;
    for (int i = 0; i < 50'001; ++i) many += i == 50'000 ? "beyond\n" : (i % 2 ? "\n" : "x\n");
    const auto capped = parse(TranscriptFormat::Text, many);
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->lines.size(), 25'000u);
}

TEST(TranscriptByFormat, TimedFormatsGoToTheirReaders) {
    const auto parse = lyrics::transcript::parse_by_format;
    EXPECT_FALSE(parse(TranscriptFormat::Srt, "no cues here"));
    EXPECT_FALSE(parse(TranscriptFormat::Vtt, "WEBVTTX"));
    EXPECT_FALSE(parse(TranscriptFormat::TranscriptJson, "[]"));
    const auto srt = parse(TranscriptFormat::Srt, "1\n00:00:01,000 --> 00:00:02,000\nhi\n");
    ASSERT_TRUE(srt);
    EXPECT_EQ(srt->lines, std::vector<lyrics::Line>{test::text_line(1000, "hi", 2000)});
    const auto json = parse(TranscriptFormat::TranscriptJson, R"({"segments":[{"startTime":1,"body":"two words"}]})");
    ASSERT_TRUE(json);
    EXPECT_EQ(json->lines, std::vector<lyrics::Line>{test::text_line(1000, "two words")});
}

TEST(CleanValues, CollapsesAndDropsEmptyLinesUpToTheLimit) {
    const std::vector<std::string_view> lines = {"  a \t  b ", "", "   ", "c"};
    const auto out = lyrics::tag_text::collect_clean_values(lines, 50'000);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].words, (std::vector<lyrics::Word>{test::untimed_word("a"), test::untimed_word("b")}));
    EXPECT_EQ(lyrics::line_text(out[1]), "c");
    // The limit counts input lines, blank ones included: the first three hold just one with text.
    EXPECT_EQ(lyrics::tag_text::collect_clean_values(lines, 3).size(), 1u);
    const std::string longest(5000, 'x');
    const auto cut = lyrics::tag_text::collect_clean_values({longest}, 1);
    EXPECT_EQ(cut[0].words[0].text.size(), 4000u);
}

}  // namespace
}  // namespace larkspin
