// The episode announcement on a real application state: what the media
// controls and the tray are told, and that a missing service only skips its
// own step.
#include "app/podcast/announce_episode.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/profiles/fixture.hpp"
#include "platform/media_controls/handle.hpp"
#include "support/recorded_controls.hpp"
#include "platform/tray/tray_menu.hpp"

namespace larkspin::test {
namespace {

namespace fs = std::filesystem;
namespace mc = media_controls;

// Starts from the application fixture, which registers neither a tray nor media controls for these
// tests. Each test adds the services it needs with manage() before it announces.
class AnnounceEpisode : public ProfilesFixture {
protected:
    // Builds a load that starts at 61 seconds and lasts 30 minutes. The two times differ, so a
    // mix-up of position and duration would show in the recorded updates.
    static audio::EpisodeLoad episode(std::string title, std::string channel, std::optional<std::string> artwork) {
        audio::EpisodeLoad load;
        load.title = std::move(title);
        load.channel_title = std::move(channel);
        load.artwork_path = std::move(artwork);
        load.start_ms = 61'000;
        load.duration_ms = 1'800'000;
        return load;
    }

    test::RecordedControls recorded;
};

TEST_F(AnnounceEpisode, ControlsShowTheEpisodeAndTheTooltipNamesItAndItsChannel) {
    // The test keeps its own pointer to the tray items, so it can read the tooltip that the
    // announcement sets through the managed one.
    auto tray = std::make_shared<tray::TrayMenuItems>();
    h.app->state->manage(tray);
    h.app->state->manage(recorded.handle());
    struct Case {
        const char* name;
        std::string channel;
        std::optional<std::string> artwork;
        std::string tooltip;
    };
    // The last case shows that a channel without a title keeps the dash and the space after it.
    const Case cases[] = {
        {"with artwork", "Morning Show", "/covers/ms.jpg", "Episode 12 \u2014 Morning Show"},
        {"without artwork", "Evening Show", std::nullopt, "Episode 12 \u2014 Evening Show"},
        {"channel without a title", "", std::nullopt, "Episode 12 \u2014 "},
    };
    for (const auto& c : cases) {
        // The recorder collects updates across announcements; clearing it lets each round compare
        // with one announcement alone.
        recorded.updates.clear();
        podcast::announce_episode(*h.app, episode("Episode 12", c.channel, c.artwork));
        // The second announcement replaces the tooltip of the first.
        EXPECT_EQ(tray->tooltip(), c.tooltip) << c.name;
        // Artwork is expected with a prefix, such as "cover:/covers/ms.jpg"; an episode without
        // artwork has no cover at all.
        std::optional<std::string> cover;
        if (c.artwork) cover = "cover:" + *c.artwork;
        // The comparison covers order and number: metadata first, then playback, and nothing else.
        // The duration travels in the first and the start position in the second.
        const std::vector<mc::MediaUpdate> expected{
            mc::MetadataUpdate{"Episode 12", c.channel, std::nullopt, cover, 1'800'000},
            mc::PlaybackUpdate{2, 61'000},
        };
        EXPECT_EQ(recorded.updates, expected) << c.name;
    }
}

// The recorder's handle is deliberately not managed here, so the announcement finds no controls
// and must still reach the tray step.
TEST_F(AnnounceEpisode, WithoutControlsTheTooltipIsStillSet) {
    auto tray = std::make_shared<tray::TrayMenuItems>();
    h.app->state->manage(tray);
    podcast::announce_episode(*h.app, episode("Episode 3", "Show", std::nullopt));
    EXPECT_EQ(tray->tooltip(), "Episode 3 \u2014 Show");
    EXPECT_TRUE(recorded.updates.empty());
}

}  // namespace
}  // namespace larkspin::test
