/*
 * Checks the SubRip, WebVTT and JSON transcript readers, along with the clock, timing-line and
 * speaker helpers they are tested with. One test lets ffmpeg write the same cue source in both
 * subtitle formats and compares the parsed cue times with the packet times ffprobe reports for
 * those files, so both tools must be available. The other tests feed short literal inputs and
 * compare lines, words, agents and error texts.
 */
#include "core/lyrics/subtitle.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "support/fixture_cache.hpp"
#include "support/lyric_builders.hpp"
#include "support/program.hpp"
#include "support/tool_output.hpp"

namespace larkspin {
namespace {

using lyrics::Document;
using lyrics::Line;
using lyrics::Word;
using test::untimed_word;
using Ms = std::optional<std::uint64_t>;

// The cue source that ffmpeg turns into the SubRip and WebVTT files under test.
constexpr std::string_view kCueSource =
    "1\n00:00:01,250 --> 00:00:03,500\n{\\an8}Hello <i>world</i> &amp; more\n\n"
    "2\n00:00:04,005 --> 00:00:06,120\nSecond cue\nover two lines\n\n"
    "3\n01:02:03,456 --> 01:02:05,789\nLate\n";

// The static folder is filled on the first call and kept for the rest of the process. A failed
// build records a test failure and is remembered as an empty path, which a caller has to check
// before joining file names to it.
const std::filesystem::path& ffmpeg_subtitles() {
    static const std::filesystem::path folder = [] {
        // The source goes into the shell inside single quotes, so it must not contain one itself.
        // Passing it through %s keeps its {\an8} intact, where a printf format would interpret the
        // backslash.
        const std::string make = "printf '%s' '" + std::string(kCueSource) +
                                 "' > in.srt && ffmpeg -v error -y -i in.srt out.srt && "
                                 "ffmpeg -v error -y -i in.srt out.vtt";
        auto made = test::cached_fixture("lyrics_subtitles", make, [&](const std::filesystem::path& dir) {
            return test::run_shell_in(dir, make);
        });
        EXPECT_TRUE(made) << made.error();
        return made ? *made : std::filesystem::path();
    }();
    return folder;
}

struct ProbedCue {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

// ffprobe's packet times (seconds with six decimals) in ms.
std::vector<ProbedCue> probed(const std::filesystem::path& file) {
    std::istringstream out(test::tool_output({"ffprobe", "-v", "error", "-show_entries", "packet=pts_time,duration_time",
                                              "-of", "csv=p=0", file.string()}));
    std::vector<ProbedCue> cues;
    for (std::string row; std::getline(out, row);) {
        const auto comma = row.find(',');
        if (comma == std::string::npos) continue;
        // Rounding matters: 4.005 * 1000 may come out a hair below 4005, and a plain cast would
        // then cut it to 4004.
        const auto begin = static_cast<std::uint64_t>(std::llround(std::stod(row.substr(0, comma)) * 1000));
        const auto length = static_cast<std::uint64_t>(std::llround(std::stod(row.substr(comma + 1)) * 1000));
        // The rows carry a length and not an end, so the end is added up: 4005 + 2115 = 6120, the
        // 00:00:06,120 of the source.
        cues.push_back({begin, begin + length});
    }
    return cues;
}

void expect_cues_match_ffprobe(const Document& doc, const std::filesystem::path& file) {
    const auto cues = probed(file);
    // Three is the number of cues in kCueSource and has to change with it. A failed ASSERT leaves
    // only this helper, and the calling test goes on.
    ASSERT_EQ(cues.size(), 3u) << file;
    ASSERT_EQ(doc.lines.size(), cues.size());
    for (std::size_t i = 0; i < cues.size(); ++i) {
        EXPECT_EQ(doc.lines[i].begin_ms, cues[i].begin) << file << " cue " << i;
        EXPECT_EQ(doc.lines[i].end_ms, cues[i].end) << file << " cue " << i;
    }
    EXPECT_EQ(doc.lines[0].words, (std::vector<Word>{untimed_word("Hello"), untimed_word("world"), untimed_word("&"),
                                                     untimed_word("more")}));
    EXPECT_EQ(lyrics::line_text(doc.lines[1]), "Second cue over two lines");
}

TEST(SubtitleFiles, CueTimesEqualWhatFfprobeReads) {
    const auto& dir = ffmpeg_subtitles();
    ASSERT_FALSE(dir.empty());
    const auto srt = lyrics::srt::parse(test::read_text(dir / "out.srt"));
    ASSERT_TRUE(srt);
    expect_cues_match_ffprobe(*srt, dir / "out.srt");
    const auto vtt = lyrics::vtt::parse(test::read_text(dir / "out.vtt"));
    ASSERT_TRUE(vtt);
    expect_cues_match_ffprobe(*vtt, dir / "out.vtt");
}

// Field limits show at the edges: 61 minutes, 60 seconds and 100 hours are refused, while
// 99:59:59.999 still gives 359'999'999 ms. Two fields are minutes and seconds, a lone number is no
// clock, and digits past the third decimal are dropped, which makes .123456 count as 123 ms.
TEST(SubtitleClock, ClockValuesAndTimingLines) {
    // ",5" is half a second here (a decimal fraction), whatever other readers make of it.
    const std::pair<const char*, Ms> clocks[] = {
        {"00:01:02,500", 62500}, {"01:02.5", 62500},       {"1:2", 62000},        {"00:61:00,000", std::nullopt},
        {"99:59:60.000", std::nullopt}, {"100:00:00.000", std::nullopt}, {"99:59:59.999", 359'999'999},
        {"00:00:01.123456", 1123}, {"00:00:01.12", 1120}, {"00:00:01.", 1000}, {"00:00:01.5x", std::nullopt},
        {":01:02", std::nullopt}, {"+1:02", std::nullopt}, {"1:2:3:4", std::nullopt}, {"12", std::nullopt},
        {" 00:00:02,000 ", 2000}, {"99999999999999999999:00:00", std::nullopt},
    };
    for (const auto& [text, ms] : clocks) EXPECT_EQ(lyrics::subtitle::parse_clock(text), ms) << text;

    const auto timing = [](const char* line) { return lyrics::subtitle::parse_timing(line); };
    ASSERT_TRUE(timing("00:01.000 --> 00:02.000 align:start line:0"));
    EXPECT_EQ(timing("00:01.000 --> 00:02.000 align:start line:0")->end, 2000u);
    EXPECT_EQ(timing("00:01.000-->00:02.000")->end, 2000u);
    EXPECT_EQ(timing("00:02.000 --> 00:02.000")->end, std::nullopt);  // equal: no end
    EXPECT_EQ(timing("00:02.000 --> 00:01.000")->end, std::nullopt);  // earlier: no end
    // An unreadable end costs only the end, while an unreadable start or a missing arrow rejects
    // the whole line.
    EXPECT_EQ(timing("00:02.000 --> soon")->start, 2000u);
    EXPECT_FALSE(timing("soon --> 00:02.000"));
    EXPECT_FALSE(timing("00:01.000 00:02.000"));
}

TEST(SubRip, BlocksWithoutTimingFailAndEmptyCuesLeaveNoLine) {
    const auto none = lyrics::srt::parse("1\nHello\n\n2\nWorld\n");
    ASSERT_FALSE(none);
    EXPECT_EQ(lyrics::to_string(none.error()), "not a timed text document");
    // One readable timing line is enough for success. The cue holds only tags, so it yields no
    // line, and the result is an empty document instead of an error.
    const auto empty_cue = lyrics::srt::parse("1\n00:00:01,000 --> 00:00:02,000\n<i></i>\n");
    ASSERT_TRUE(empty_cue);
    EXPECT_TRUE(empty_cue->lines.empty());
    // Cue order is by start; an override group without its closing brace stays text.
    const auto doc = lyrics::srt::parse("\xEF\xBB\xBF" "00:00:05,000 --> 00:00:06,000\r\nlater {\\b\r\n\r\n"
                                        "00:00:01,000 --> 00:00:02,000\r\nfirst{\\i1}{\\an8} one\r\n");
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->lines.size(), 2u);
    EXPECT_EQ(lyrics::line_text(doc->lines[0]), "first one");
    EXPECT_EQ(lyrics::line_text(doc->lines[1]), "later {\\b");
}

TEST(WebVtt, SignatureHeaderAndVoices) {
    EXPECT_FALSE(lyrics::vtt::parse("WEBVTTX\n\n00:01.000 --> 00:02.000\nx\n"));
    EXPECT_FALSE(lyrics::vtt::parse("00:01.000 --> 00:02.000\nx\n"));
    const auto titled = lyrics::vtt::parse("WEBVTT The title\n\n00:01.000 --> 00:02.000\nx\n");
    ASSERT_TRUE(titled);
    EXPECT_EQ(titled->lines.size(), 1u);
    const auto bare = lyrics::vtt::parse("WEBVTT");
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->lines.empty());

    // The first timing line follows the header without a blank line and so belongs to it. The NOTE
    // and STYLE blocks are passed over, and intro is a cue identifier that must not reach the
    // text.
    const auto doc = lyrics::vtt::parse(
        "WEBVTT\nKind: captions\n00:00.500 --> 00:00.900\nheader, not a cue\n\n"
        "NOTE a comment\n\nSTYLE\n::cue { color: red }\n\n"
        "intro\n00:01.000 --> 00:02.000\n<v.loud Ann &amp; Bo>Hello</v>\n\n"
        "00:03.000 --> 00:04.000\n<v Carl>Hi\n\n"
        "00:05.000 --> 00:06.000\n<v   Ann  &amp;  Bo >Again\n\n"
        "00:07.000 --> 00:08.000\n<voice Dan>no voice tag\n\n"
        "00:09.000 --> 00:10.000\n<v>nameless\n");
    ASSERT_TRUE(doc);
    // Names are compared after entities are decoded and white space is collapsed, so the first and
    // third cue share v1.
    EXPECT_EQ(doc->agents, (std::vector<lyrics::Agent>{{"v1", lyrics::AgentKind::Person, "Ann & Bo"},
                                                       {"v2", lyrics::AgentKind::Person, "Carl"}}));
    ASSERT_EQ(doc->lines.size(), 5u);
    const std::vector<std::optional<std::string>> agents = {"v1", "v2", "v1", std::nullopt, std::nullopt};
    for (std::size_t i = 0; i < agents.size(); ++i) EXPECT_EQ(doc->lines[i].agent, agents[i]) << i;
    EXPECT_EQ(lyrics::line_text(doc->lines[0]), "Hello");
    EXPECT_EQ(lyrics::line_text(doc->lines[3]), "no voice tag");
}

// The list is both input and output: a new name is appended and its id is v plus its position,
// counted from one, while a known name returns the id it has. Trimming and collapsing white space
// come before the comparison.
TEST(SpeakerAgents, ReusedByNameAndCappedAtTwoHundred) {
    std::vector<lyrics::Agent> agents;
    EXPECT_EQ(lyrics::subtitle::agent_for_speaker("  Ann\t Lee ", agents), "v1");
    EXPECT_EQ(lyrics::subtitle::agent_for_speaker("Ann Lee", agents), "v1");
    EXPECT_EQ(lyrics::subtitle::agent_for_speaker("Bo", agents), "v2");
    EXPECT_EQ(lyrics::subtitle::agent_for_speaker("Cy", agents), "v3");
    EXPECT_EQ(lyrics::subtitle::agent_for_speaker(" ", agents), std::nullopt);
    EXPECT_EQ(agents[0].name, "Ann Lee");
    // The blank name before this added no entry, which is why the next id is v4. A name of 150
    // characters is stored with 100.
    EXPECT_EQ(lyrics::subtitle::agent_for_speaker(std::string(150, 'x'), agents), "v4");
    EXPECT_EQ(agents[3].name->size(), 100u);
    while (agents.size() < 200) lyrics::subtitle::agent_for_speaker("n" + std::to_string(agents.size()), agents);
    EXPECT_EQ(lyrics::subtitle::agent_for_speaker("one too many", agents), std::nullopt);
    EXPECT_EQ(lyrics::subtitle::agent_for_speaker("Bo", agents), "v2");
}

// Ten segments become six lines. Consecutive single words by one speaker share a line until a
// sentence end, a long gap or a change of speaker. The segment whose start is a string and the one
// with a blank body are skipped, and the start of -2 is raised to 0.
TEST(JsonTranscript, MergesCloseSingleWordsIntoCues) {
    const auto doc = lyrics::transcript_json::parse(R"({"version":"1.0.0","segments":[
        {"startTime":-2,"body":"early"},
        {"speaker":"Ann","startTime":0,"endTime":0.3,"body":"Hello"},
        {"speaker":"Ann","startTime":0.4,"endTime":0.6,"body":"world"},
        {"speaker":"Ann","startTime":0.7,"body":"."},
        {"speaker":"Ann","startTime":0.8,"endTime":1.0,"body":"Next"},
        {"speaker":"Ann","startTime":3.5,"endTime":4.0,"body":"gap"},
        {"speaker":"Bo","startTime":4.1,"endTime":4.2,"body":"other"},
        {"speaker":"Bo","startTime":5,"endTime":6,"body":"a whole <b>sentence</b>"},
        {"startTime":"7","body":"string time"},
        {"startTime":8,"body":"  "}
    ]})");
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->lines.size(), 6u);
    EXPECT_EQ(doc->lines[0], test::lyric_line(0, {test::timed_word("early", 0)}));
    EXPECT_EQ(doc->lines[1].words, (std::vector<Word>{test::timed_word("Hello", 0, 300), test::timed_word("world.", 400, 600)}));
    // The full stop has no endTime, so its start of 0.7 s counts as the end of the line.
    EXPECT_EQ(doc->lines[1].end_ms, 700u);
    EXPECT_EQ(doc->lines[1].agent, "v1");
    EXPECT_EQ(lyrics::line_text(doc->lines[2]), "Next");  // the period closed the cue before
    EXPECT_EQ(lyrics::line_text(doc->lines[3]), "gap");   // 2.5 s after the cue's end
    EXPECT_EQ(doc->lines[4].agent, "v2");                 // another speaker
    EXPECT_EQ(doc->lines[5], [] {
        Line l = test::text_line(5000, "a whole sentence", 6000);
        l.agent = "v2";
        return l;
    }());
}

// The starts lie 0.1 s apart with no speaker and no punctuation, so only the word count is left to
// split the run: 14 words fill a line and w14, the fifteenth, opens the next.
TEST(JsonTranscript, FifteenthTokenStartsANewCueAndBadInputFails) {
    std::string segments;
    for (int i = 0; i < 15; ++i)
        segments += std::string(i ? "," : "") + R"({"startTime":)" + std::to_string(i * 0.1) + R"(,"body":"w)" +
                    std::to_string(i) + "\"}";
    const auto doc = lyrics::transcript_json::parse(R"({"segments":[)" + segments + "]}");
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->lines.size(), 2u);
    EXPECT_EQ(doc->lines[0].words.size(), 14u);
    EXPECT_EQ(lyrics::line_text(doc->lines[1]), "w14");

    for (const char* bad : {"", "[]", R"({"segments":{}})", R"({"segment":[]})", "{"}) {
        const auto failed = lyrics::transcript_json::parse(bad);
        ASSERT_FALSE(failed) << bad;
        EXPECT_EQ(lyrics::to_string(failed.error()), "not a timed text document");
    }
    const auto empty = lyrics::transcript_json::parse("\xEF\xBB\xBF{\"segments\":[]}");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->lines.empty());
}

}  // namespace
}  // namespace larkspin
