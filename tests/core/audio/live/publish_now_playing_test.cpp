// What the interface is told when a live stream's title changes: the announced
// title and artist, with the station's own details filling the rest.
#include "core/audio/live/publish_now_playing.hpp"

#include <gtest/gtest.h>

#include "core/playback/live/stream_title.hpp"

namespace larkspin::live {
namespace {

TEST(PublishNowPlaying, AnnouncedTitleWithTheStationsDetails) {
    LiveContext context;
    context.track_id = -9;
    context.url = "http://127.0.0.1:8000/live";
    context.station_name = "Loopback FM";
    context.station_artist = "Station Artist";
    context.station_artwork = "http://127.0.0.1/logo.png";
    std::vector<audio::RadioMetadata> published;
    context.publish_radio = [&](const audio::RadioMetadata& r) { published.push_back(r); };

    struct Case {
        std::optional<std::string> announced;
        std::string title;
        std::string artist;
    };
    const std::vector<Case> cases{
        {"Artist - Song", "Song", "Artist"},
        {" - Song", " - Song", "Station Artist"},  // nothing before the separator
        {"Just a title", "Just a title", "Station Artist"},
        {std::nullopt, "", "Station Artist"},  // the station stopped sending a title
    };
    for (const Case& c : cases) {
        std::optional<NowPlaying> value;
        if (c.announced) value = split_stream_title(*c.announced);
        publish_now_playing(context, value);
        ASSERT_FALSE(published.empty());
        const auto& r = published.back();
        EXPECT_EQ(r.title, c.title) << c.announced.value_or("(none)");
        EXPECT_EQ(r.artist, c.artist) << c.announced.value_or("(none)");
        EXPECT_EQ(r.track_id, -9);
        EXPECT_EQ(r.artwork_url, context.station_artwork);
        EXPECT_EQ(r.station_url, context.url);
        EXPECT_EQ(r.station_name, "Loopback FM");
        EXPECT_FALSE(r.is_remote || r.is_file || r.is_podcast);
    }
}

}  // namespace
}  // namespace larkspin::live
