/*
 * Covers the way from a stored list of transcript links to readable lines: parsing the references,
 * ordering them by kind and turning a downloaded text into timed or untimed lines. The lists and
 * lines are small literals, compared field by field or as the JSON they are written as.
 */
#include "core/podcast/transcript_lines.hpp"

#include <gtest/gtest.h>

#include "core/wire/wire.hpp"

namespace larkspin::podcast {
namespace {

TEST(TranscriptLinks, StoredListReadsAsAWholeOrNotAtAll) {
    // Three forms of a reference are accepted: an object with a plain kind, an object whose kind
    // is itself an object with one null key, and a bare array in the order url, kind, language. A
    // language that is absent or null is read as none.
    EXPECT_EQ(parse_transcript_refs(R"([{"url":"https://h.example/t.vtt","kind":"vtt"},)"
                                    R"({"url":"u","kind":{"srt":null},"language":null},["v","text","de"]])"),
              (std::vector<TranscriptRef>{{"https://h.example/t.vtt", TranscriptKind::Vtt, std::nullopt},
                                          {"u", TranscriptKind::Srt, std::nullopt},
                                          {"v", TranscriptKind::Text, "de"}}));
    // The first entry is valid, yet the unknown kind of the second empties the whole list.
    EXPECT_TRUE(parse_transcript_refs(R"([{"url":"a","kind":"vtt"},{"url":"b","kind":"pdf"}])").empty());
    EXPECT_TRUE(parse_transcript_refs(R"([{"kind":"vtt"}])").empty());
    EXPECT_TRUE(parse_transcript_refs("").empty());
    EXPECT_EQ(wire::to_json(TranscriptRef{"a", TranscriptKind::TranscriptJson, std::nullopt}),
              R"({"url":"a","kind":"transcript_json","language":null})");
}

TEST(TranscriptLinks, BestKindFirstAtMostFour) {
    const std::vector<TranscriptRef> links = {{"h", TranscriptKind::Html, {}},  {"t", TranscriptKind::Text, {}},
                                              {"s", TranscriptKind::Srt, {}},   {"j", TranscriptKind::TranscriptJson, {}},
                                              {"v", TranscriptKind::Vtt, {}},   {"s2", TranscriptKind::Srt, {}}};
    std::vector<std::string> order;
    for (const auto& l : links_to_try(links)) order.push_back(l.url);
    // Vtt comes before Srt and Srt before TranscriptJson. Links of equal kind keep their given
    // order, so s stays ahead of s2, and the limit of four drops h and t.
    EXPECT_EQ(order, (std::vector<std::string>{"v", "s", "s2", "j"}));
    order.clear();
    for (const auto& l : links_to_try({links[0], links[1], links[2]})) order.push_back(l.url);
    // With only three links nothing is cut, which shows Html ahead of Text.
    EXPECT_EQ(order, (std::vector<std::string>{"s", "h", "t"}));
}

TEST(TranscriptLinks, KindNamesAreExact) {
    EXPECT_EQ(transcript_kind_from_name("transcript_json"), TranscriptKind::TranscriptJson);
    EXPECT_EQ(transcript_kind_name(TranscriptKind::Html), "html");
    // Names are matched with case, and "json" is no short form of "transcript_json".
    EXPECT_FALSE(transcript_kind_from_name("VTT"));
    EXPECT_FALSE(transcript_kind_from_name("json"));
}

TEST(TranscriptText, TimedKindsWithSpeakers) {
    const auto vtt = transcript_from_text(TranscriptKind::Vtt,
                                          "WEBVTT\n\n00:00:01.000 --> 00:00:02.500\n<v Ann>Hello there\n\n"
                                          "00:00:03.000 --> 00:00:04.000\nNo voice\n");
    ASSERT_TRUE(vtt);
    EXPECT_TRUE(vtt->timed);
    ASSERT_EQ(vtt->lines.size(), 2u);
    // The voice tag becomes the speaker and is gone from the text. Times are in milliseconds, so
    // 00:00:02.500 is 2500.
    EXPECT_EQ(vtt->lines[0], (TranscriptLine{1000, 2500, "Ann", "Hello there"}));
    EXPECT_EQ(vtt->lines[1].speaker, std::nullopt);
    // A missing speaker is written as null, not left out. The timed flag is written as given, even
    // beside a line that has times.
    EXPECT_EQ(wire::to_json(EpisodeTranscript{true, false, {vtt->lines[1]}}),
              R"({"available":true,"timed":false,"lines":[{"start_ms":3000,"end_ms":4000,"speaker":null,"text":"No voice"}]})");

    const auto srt = transcript_from_text(TranscriptKind::Srt, "1\n00:00:05,000 --> 00:00:06,000\nLine one\n");
    ASSERT_TRUE(srt);
    EXPECT_TRUE(srt->timed);
    // Srt puts a comma before the milliseconds. Here at() throws on an empty list, where an index
    // would be undefined.
    EXPECT_EQ(srt->lines.at(0).start_ms, 5000u);
}

TEST(TranscriptText, UntimedKindsAndRefusals) {
    const auto text = transcript_from_text(TranscriptKind::Text, "First line\n\nSecond line\n");
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->timed);
    ASSERT_EQ(text->lines.size(), 2u);
    // The blank line between the two gives no entry of its own.
    EXPECT_EQ(text->lines[1], (TranscriptLine{std::nullopt, std::nullopt, std::nullopt, "Second line"}));
    // A web page is recognised despite the spaces in front of it and is not taken for a plain
    // transcript.
    EXPECT_FALSE(transcript_from_text(TranscriptKind::Text, "  <!DOCTYPE html><html><body>x</body></html>"));
    EXPECT_FALSE(transcript_from_text(TranscriptKind::Vtt, "not a vtt"));
    EXPECT_FALSE(transcript_from_text(TranscriptKind::Text, "   \n \n"));
}

}  // namespace
}  // namespace larkspin::podcast
