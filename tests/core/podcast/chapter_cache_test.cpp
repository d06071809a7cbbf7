/*
 * Checks how a podcast episode's chapters are cached, chosen and reported: reading stored text
 * back, picking one source out of three, judging the age of a stored look, and deciding whether an
 * episode may be searched for ID3 chapters. Lists from storage or from a feed are tidied before
 * use, so a list can become empty and then counts as having no chapters. The cases are independent
 * of each other; the one on freshness puts a fixed clock in place of the real one.
 */
#include "core/podcast/chapter_cache.hpp"

#include <gtest/gtest.h>

#include "core/base/clock.hpp"
#include "core/wire/wire.hpp"

namespace larkspin::podcast {
namespace {

TEST(ChapterCache, StoredCacheReadsBackTidiedOrNotAtAll) {
    // Tidying collapses the blanks in the title and keeps the first of the two chapters that start
    // at 5.
    EXPECT_EQ(parse_cached(R"({"source":"id3","chapters":[{"start_ms":5,"title":" a  b "},{"start_ms":5,"title":"c"}]})"),
              (Cached{ChapterSource::Id3, {{5, "a b"}}}));
    // The source may also be written as an object with a null value, and below the whole cache as
    // an array in field order; both read like the plain form.
    EXPECT_EQ(parse_cached(R"({"source":{"inline":null},"chapters":[{"start_ms":1,"title":"x"}]})"),
              (Cached{ChapterSource::Inline, {{1, "x"}}}));
    EXPECT_EQ(parse_cached(R"(["json",[[1,"x"]]])"), (Cached{ChapterSource::Json, {{1, "x"}}}));
    // Refused in turn: a source in the wrong case, a title that tidies to nothing, a start at the
    // 100-hour bound (360,000,000 ms), no chapters, no source, a repeated key, empty text and an
    // empty array.
    for (const char* bad : {R"({"source":"ID3","chapters":[{"start_ms":1,"title":"x"}]})",
                            R"({"source":"id3","chapters":[{"start_ms":1,"title":"   "}]})",
                            R"({"source":"id3","chapters":[{"start_ms":360000000,"title":"x"}]})",
                            R"({"source":"id3","chapters":[]})", R"({"chapters":[{"start_ms":1,"title":"x"}]})",
                            R"({"source":"id3","source":"json","chapters":[{"start_ms":1,"title":"x"}]})", "", "[]"}) {
        EXPECT_FALSE(parse_cached(bad)) << bad;
    }
}

TEST(ChapterCache, StoredTextSizeLimitIsExact) {
    const std::string head = R"({"source":"json","chapters":[{"start_ms":1,"title":"x"}])";
    // The padding is blanks before the closing brace, which JSON ignores. Head, padding and one
    // brace add up to exactly the limit.
    std::string text = head + std::string(kStoredChaptersLimit - head.size() - 1, ' ') + "}";
    ASSERT_EQ(text.size(), kStoredChaptersLimit);
    EXPECT_TRUE(parse_cached(text));
    // One more blank leaves the JSON valid, so size is the sole reason for the refusal.
    text.insert(head.size(), " ");
    EXPECT_FALSE(parse_cached(text));
}

TEST(ChapterCache, InlineChaptersAreTidiedAndBadTextIsEmpty) {
    EXPECT_EQ(parse_inline_chapters(R"([{"start_ms":9,"title":"b"},{"start_ms":1,"title":"a\tz"}])"),
              (std::vector<Chapter>{{1, "a z"}, {9, "b"}}));
    // Text that is no array gives an empty list, not an error, so callers can't tell it from a
    // feed without chapters.
    EXPECT_TRUE(parse_inline_chapters(R"({"start_ms":9,"title":"b"})").empty());
    EXPECT_TRUE(parse_inline_chapters("nope").empty());
}

TEST(ChapterCache, TheFirstPlaceWithChaptersWins) {
    const std::vector<Chapter> a = {{1, "a"}}, b = {{2, "b"}}, c = {{3, "c"}};
    EXPECT_EQ(choose_chapters(a, b, c), (Cached{ChapterSource::Json, a}));
    // An empty JSON list counts like a missing one, and the search moves on to the inline
    // chapters.
    EXPECT_EQ(choose_chapters(std::vector<Chapter>{}, b, c), (Cached{ChapterSource::Inline, b}));
    // The one inline chapter has no title and is tidied away, so ID3 wins although the inline list
    // was not empty.
    EXPECT_EQ(choose_chapters(std::nullopt, {{4, ""}}, c), (Cached{ChapterSource::Id3, c}));
    EXPECT_FALSE(choose_chapters(std::nullopt, {}, {}));
    EXPECT_EQ(cache_text(Cached{ChapterSource::Inline, b}), R"({"source":"inline","chapters":[{"start_ms":2,"title":"b"}]})");
}

TEST(ChapterCache, AnswerAlwaysCarriesEveryKey) {
    EXPECT_EQ(wire::to_json(EpisodeChapters{}), R"({"chapters":[],"source":null,"failure":null})");
    EXPECT_EQ(wire::to_json(EpisodeChapters{{{0, "a"}}, ChapterSource::Id3, std::nullopt}),
              R"({"chapters":[{"start_ms":0,"title":"a"}],"source":"id3","failure":null})");
}

TEST(ChapterCache, FreshForADayByTheProgramsClock) {
    clock::ScopedTestClock clock(100'000'000'000);
    EXPECT_FALSE(is_fresh(std::nullopt));
    EXPECT_TRUE(is_fresh(100'000'000'000 - 3'600'000));
    // The bound is exclusive: one millisecond short of the limit is fresh, the limit itself is
    // stale.
    EXPECT_TRUE(is_fresh(100'000'000'000 - kChapterFreshnessMs + 1));
    EXPECT_FALSE(is_fresh(100'000'000'000 - kChapterFreshnessMs));
    EXPECT_TRUE(is_fresh(200'000'000'000));  // in the future
    // Subtracting this value from the clock would overflow a signed 64-bit integer, so the age
    // can't be computed naively.
    EXPECT_FALSE(is_fresh(INT64_MIN));
}

TEST(ChapterCache, Mp3ByTypeOrAddress) {
    struct Case {
        std::optional<std::string> type;
        const char* address;
        bool mp3;
    };
    // A missing type is accepted whatever the address ends in, and a type that names another
    // format beats an .mp3 ending. For application/octet-stream the ending decides, ignoring case
    // and the query. Types are compared without case, outer blanks or parameters.
    const Case cases[] = {
        {std::nullopt, "https://h.example/ep.aac", true},
        {"audio/mpeg", "https://h.example/ep", true},
        {"AUDIO/MPEG; charset=x", "https://h.example/ep", true},
        {" audio/x-mp3 ", "https://h.example/ep", true},
        {"audio/aac", "https://h.example/ep.mp3", false},
        {"application/octet-stream", "https://h.example/EP.MP3?x=1", true},
        {"application/octet-stream", "https://h.example/ep.m4a", false},
        {"audio/*", "https://h.example/.mp3", true},
        {"binary/octet-stream", "https://h.example/mp3", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(looks_like_mp3(c.type, c.address), c.mp3) << c.type.value_or("(none)") << " " << c.address;
    }
    EXPECT_EQ(id3_candidate(std::string("https://h.example/a.mp3"), std::string("audio/mpeg")),
              std::optional<std::string>("https://h.example/a.mp3"));
    EXPECT_FALSE(id3_candidate(std::nullopt, std::nullopt));
    EXPECT_FALSE(id3_candidate(std::string("https://h.example/a"), std::string("audio/ogg")));
}

TEST(ChapterCache, BlockedLooksSayWhy) {
    EXPECT_EQ(blocked_failure(true), "offline");
    EXPECT_EQ(blocked_failure(false), "disabled");
    // A recorded failure takes precedence; the reason for the block fills in when there is none.
    EXPECT_EQ(failure_or_blocked(std::string("http_404"), false), "http_404");
    EXPECT_EQ(failure_or_blocked(std::nullopt, true), "offline");
}

}  // namespace
}  // namespace larkspin::podcast
