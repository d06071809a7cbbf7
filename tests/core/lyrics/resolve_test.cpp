#include "core/lyrics/resolve.hpp"

#include <gtest/gtest.h>

#include "support/lyric_builders.hpp"

namespace larkspin {
namespace {

using test::document_of;
using test::lyric_line;
using lyrics::Document;
using lyrics::Line;
using lyrics::Word;
using lyrics::resolve::Interval;
using lyrics::resolve::TimingMode;
using Ms = test::OptMs;

Word w(Ms begin, Ms end = std::nullopt) { return test::timed_word("w", begin, end); }


using Unsynced = lyrics::write_outcome::Unsynced;

TEST(TimingResolution, AMissingLineStartIsNamedFirstInEveryMode) {
    const auto doc = document_of({lyric_line(0, {w(0), w(100), w(std::nullopt)}), Line{}, Line{},
                             lyric_line(std::nullopt, {w(std::nullopt)})});
    for (const auto mode : {TimingMode::None, TimingMode::Strict, TimingMode::Lenient}) {
        const auto r = lyrics::resolve::resolve_lines(doc, mode);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), (Unsynced{3, std::nullopt}));
    }
}

TEST(TimingResolution, StrictNeedsEveryLaterWordTimed) {
    const auto borrowed = document_of({lyric_line(1000, {w(std::nullopt), w(1500)})});
    const auto ok = lyrics::resolve::resolve_lines(borrowed, TimingMode::Strict);
    ASSERT_TRUE(ok);
    EXPECT_EQ(*(*ok)[0].word_intervals, (std::vector<Interval>{{1000, 1500}, {1500, 3500}}));

    const auto third_missing = document_of({lyric_line(1000, {w(1000), w(1200), w(std::nullopt)})});
    const auto strict = lyrics::resolve::resolve_lines(third_missing, TimingMode::Strict);
    ASSERT_FALSE(strict);
    EXPECT_EQ(strict.error(), (Unsynced{0, 2}));
    const auto lenient = lyrics::resolve::resolve_lines(third_missing, TimingMode::Lenient);
    ASSERT_TRUE(lenient);
    EXPECT_FALSE((*lenient)[0].word_intervals);
    EXPECT_EQ((*lenient)[0].end, std::nullopt);  // last line, no end of any kind
}

TEST(TimingResolution, EndsFromWordsNextLinesAndDefaults) {
    // Last line without any end: the last word's end, else its start + 2 s.
    {
        const auto doc = document_of({lyric_line(1000, {w(1000), w(1500, 1900)})});
        const auto r = lyrics::resolve::resolve_lines(doc, TimingMode::Lenient);
        EXPECT_EQ((*r)[0].end, 1900u);
    }
    {
        const auto doc = document_of({lyric_line(1000, {w(1000), w(1500)})});
        const auto r = lyrics::resolve::resolve_lines(doc, TimingMode::Lenient);
        EXPECT_EQ((*r)[0].end, 3500u);
        EXPECT_EQ(*(*r)[0].word_intervals, (std::vector<Interval>{{1000, 1500}, {1500, 3500}}));
    }
    // A line end before its last word's start is replaced by the next line's start,
    // on the last line by the last word interval's end. Word-less lines in between
    // neither appear nor give the next start.
    {
        const auto doc = document_of({lyric_line(1000, {w(1000), w(3000)}, 2000), Line{}, lyric_line(5000, {w(5000), w(6000)}, 5500)});
        const auto r = lyrics::resolve::resolve_lines(doc, TimingMode::Strict);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->size(), 2u);
        EXPECT_EQ((*r)[0].end, 5000u);
        EXPECT_EQ((*r)[1].index, 2u);
        EXPECT_EQ((*r)[1].end, 8000u);
    }
    // Without word timing the next line's start ends a line; a word ending before it
    // begins gives an empty interval.
    {
        const auto doc = document_of({lyric_line(1000, {w(std::nullopt)}), lyric_line(4000, {w(4000, 3000)})});
        const auto none = lyrics::resolve::resolve_lines(doc, TimingMode::None);
        EXPECT_EQ((*none)[0].end, 4000u);
        EXPECT_FALSE((*none)[0].word_intervals);
        const auto lenient = lyrics::resolve::resolve_lines(doc, TimingMode::Lenient);
        EXPECT_EQ(*(*lenient)[1].word_intervals, (std::vector<Interval>{{4000, 4000}}));
        EXPECT_EQ((*lenient)[1].end, 4000u);  // raised to the start
    }
}

TEST(TimingResolution, BackgroundWordsExtendAKnownEnd) {
    Line known = lyric_line(1000, {w(1000, 1500)}, 2000);
    known.background = {w(1800, 2600)};
    Line unknown = lyric_line(5000, {w(5000)});
    unknown.background = {w(5200)};
    Line untimed_background = lyric_line(9000, {w(9000)}, 9500);
    untimed_background.background = {w(std::nullopt)};
    const auto doc = document_of({known, unknown, untimed_background});
    const auto r = lyrics::resolve::resolve_lines(doc, TimingMode::Lenient);
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[0].end, 2600u);
    EXPECT_EQ(*(*r)[0].background_intervals, (std::vector<Interval>{{1800, 2600}}));
    // Unknown end: the next start (9000) ends the line and the background word.
    EXPECT_EQ((*r)[1].end, 9000u);
    EXPECT_EQ(*(*r)[1].background_intervals, (std::vector<Interval>{{5200, 9000}}));
    EXPECT_FALSE((*r)[2].background_intervals);
    EXPECT_EQ((*r)[2].end, 9500u);

    const auto none = lyrics::resolve::resolve_lines(doc, TimingMode::None);
    EXPECT_FALSE((*none)[0].background_intervals);
    EXPECT_EQ((*none)[0].end, 2600u);  // the background word's own end still counts
}

}  // namespace
}  // namespace larkspin
