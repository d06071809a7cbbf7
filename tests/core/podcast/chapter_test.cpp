/*
 * Pins the JSON form of a chapter and the two clean-up passes over chapter lists. Reading JSON
 * checks shape and types but accepts an empty title; normalise_chapters then drops, sorts and
 * deduplicates, and tidy_chapters also cleans up and shortens titles. Both passes cap the result
 * at 2000 entries.
 */
#include "core/podcast/chapter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/wire/wire.hpp"

namespace larkspin::podcast {
namespace {

TEST(ChapterEntry, WrittenCompactlyAndReadBackUnchanged) {
    EXPECT_EQ(wire::to_json(Chapter{0, "Intro"}), R"({"start_ms":0,"title":"Intro"})");
    // The largest unsigned 64-bit start must survive as a whole number; a detour through a double
    // would round it. Quotes, line breaks and backslashes are escaped, while É stays as it is.
    const std::vector<Chapter> chapters = {{0, ""}, {61'500, "Say \"hi\"\nthen\\go"}, {18'446'744'073'709'551'615ULL, "É"}};
    const std::string text = wire::to_json(chapters);
    EXPECT_EQ(text,
              R"([{"start_ms":0,"title":""},{"start_ms":61500,"title":"Say \"hi\"\nthen\\go"},)"
              R"({"start_ms":18446744073709551615,"title":"É"}])");
    auto back = wire::from_json<std::vector<Chapter>>(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, chapters);
}

TEST(ChapterEntry, ReadingRefusesWhatIsNoChapter) {
    EXPECT_TRUE(wire::from_json<Chapter>(R"({"start_ms":0,"title":""})"));
    EXPECT_TRUE(wire::from_json<Chapter>(R"([5,"a"])"));
    // Refused in turn: a missing title, a negative, fractional or quoted start, a repeated key and
    // an array that is too short.
    for (const char* bad : {R"({"start_ms":0})", R"({"start_ms":-1,"title":"a"})", R"({"start_ms":1.5,"title":"a"})",
                            R"({"start_ms":"5","title":"a"})", R"({"start_ms":1,"title":"a","title":"b"})", R"([5])"}) {
        EXPECT_FALSE(wire::from_json<Chapter>(bad)) << bad;
    }
}

TEST(ChapterNormalForm, DropsSortsAndDeduplicates) {
    EXPECT_EQ(normalise_chapters({{0, "a"}, {0, "b"}, {5000, "c"}}), (std::vector<Chapter>{{0, "a"}, {5000, "c"}}));
    // Starts from 360,000,000 ms (100 hours) are dropped, as are empty titles. Of the two chapters
    // at 3 the first in input order stays, so sorting must not swap equal starts before duplicates
    // go.
    EXPECT_EQ(normalise_chapters({{360'000'000, "late"}, {7, ""}, {359'999'999, "last"}, {3, "x"}, {3, "y"}, {1, "z"}}),
              (std::vector<Chapter>{{1, "z"}, {3, "x"}, {359'999'999, "last"}}));
    EXPECT_TRUE(normalise_chapters({}).empty());
}

TEST(ChapterNormalForm, KeepsTheEarliestTwoThousand) {
    std::vector<Chapter> many;
    // Starts run from 25,000 down to 10, so keeping the first 2000 as written would keep the wrong
    // end.
    for (std::uint64_t i = 2500; i > 0; --i) many.push_back({i * 10, "c" + std::to_string(i)});
    const auto kept = normalise_chapters(many);
    ASSERT_EQ(kept.size(), 2000u);
    EXPECT_EQ(kept.front(), (Chapter{10, "c1"}));
    EXPECT_EQ(kept.back(), (Chapter{20'000, "c2000"}));
}

TEST(ChapterNormalForm, StoredListsAreTidiedFirst) {
    EXPECT_EQ(tidy_chapters({{5, "  a \t\n b  "}, {5, "later"}, {1, " \t "}, {2, std::string(400, 'x')}}),
              (std::vector<Chapter>{{2, std::string(300, 'x')}, {5, "a b"}}));
    std::vector<Chapter> many;
    // Starts run from 4100 down to 1. The first 4000 entries end at 101, and the 2000 earliest of
    // those are kept.
    for (std::uint64_t i = 0; i < 4100; ++i) many.push_back({4100 - i, "c"});  // the earliest come last
    const auto tidied = tidy_chapters(many);
    ASSERT_EQ(tidied.size(), 2000u);
    EXPECT_EQ(tidied.front().start_ms, 101u);  // only the first 4000 were looked at
}

}  // namespace
}  // namespace larkspin::podcast
