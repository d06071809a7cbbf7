/*
 * Checks how an announced stream title is split into artist and title at the first " - ", with the
 * whole text kept as the title when either side would be blank.
 */
#include "core/playback/live/stream_title.hpp"

#include <gtest/gtest.h>

namespace larkspin::live {
namespace {

TEST(SplitStreamTitle, ArtistBeforeTheFirstSeparatorTitleAfter) {
    struct Case {
        std::string_view announced;
        std::string title;
        std::optional<std::string> artist;
    };
    // Trimming belongs to a successful split only. "  Artist  -  Song  " loses its outer blanks,
    // while "  Just a title  " comes back unchanged.
    const Case cases[] = {
        {"Artist - Song", "Song", "Artist"},
        {"  Artist  -  Song  ", "Song", "Artist"},
        {"A - B - C", "B - C", "A"},                      // the first separator splits
        {"\u00a0Artist - Song\u3000", "Song", "Artist"},  // Unicode blanks are trimmed too
        {" - Song", " - Song", std::nullopt},              // nothing before: whole and untrimmed
        {"   - Song", "   - Song", std::nullopt},
        {"Artist - ", "Artist - ", std::nullopt},         // nothing after
        {"Artist -   ", "Artist -   ", std::nullopt},
        {"Artist-Song", "Artist-Song", std::nullopt},
        {"  Just a title  ", "  Just a title  ", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const auto& c : cases) {
        const NowPlaying got = split_stream_title(c.announced);
        EXPECT_EQ(got.title, c.title) << c.announced;
        EXPECT_EQ(got.artist, c.artist) << c.announced;
    }
}

}  // namespace
}  // namespace larkspin::live
