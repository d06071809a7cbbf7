// Titles found in a live stream's own tags, beside the station's title blocks.
#include "core/playback/live/stream_tags.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace larkspin::live {
namespace {

using Published = std::vector<std::optional<NowPlaying>>;

TEST(StreamTags, TagsBecomeTheDisplayUntilAStationTitleIsSeen) {
    Published published;
    LiveNowPlaying state([&](const std::optional<NowPlaying>& v) { published.push_back(v); });

    struct Case {
        std::optional<std::string> title;
        std::optional<std::string> artist;
        std::optional<NowPlaying> shown;
        bool published;
    };
    const std::vector<Case> cases{
        {"Song", "Artist", NowPlaying{"Song", "Artist"}, true},
        {"Song", "Artist", NowPlaying{"Song", "Artist"}, false},  // unchanged
        {"Band - Tune", std::nullopt, NowPlaying{"Tune", "Band"}, true},  // split like a stream title
        {std::nullopt, "Artist", std::nullopt, true},  // no title: nothing shown
        {std::nullopt, std::nullopt, std::nullopt, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::size_t before = published.size();
        on_stream_tags(state, cases[i].title, cases[i].artist);
        EXPECT_EQ(published.size() - before, cases[i].published ? 1U : 0U) << "case " << i;
        EXPECT_EQ(state.fields().now_playing, cases[i].shown) << "case " << i;
    }

    // A title from the station's title blocks: tags are ignored from now on.
    state.update([](LiveNowPlayingFields& f) {
        f.title_seen = true;
        return replace_now_playing(f.now_playing, NowPlaying{"Block title", std::nullopt});
    });
    const std::size_t before = published.size();
    on_stream_tags(state, "Other", "Someone");
    EXPECT_EQ(published.size(), before);
    EXPECT_EQ(state.fields().now_playing, (NowPlaying{"Block title", std::nullopt}));
}

}  // namespace
}  // namespace larkspin::live
