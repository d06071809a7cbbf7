// The track announcement on a real application state: what the interface, the
// tray, the media controls and the other play queues are told, in which order,
// and that a missing service only skips its own step.
#include "app/player/announce.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/json_value.hpp"

#include "app/profiles/fixture.hpp"
#include "app/queue/detached_queues.hpp"
#include "app/queue/queue_track.hpp"
#include "platform/media_controls/handle.hpp"
#include "support/recorded_controls.hpp"
#include "platform/tray/tray_menu.hpp"

namespace larkspin::test {
namespace {

namespace fs = std::filesystem;
namespace mc = media_controls;

// Any non-zero id would do; the cover cases below use 0 for "no profile known".
constexpr std::int64_t kProfile = 5;

class Announce : public ProfilesFixture {
protected:
    // Only names the folder. A test that wants a thumbnail found has to create the folder and the
    // file itself.
    fs::path artwork_folder() const { return state->paths().profile_cache_dir(kProfile) / "artwork"; }

    // A track with every field the announcement shows; tests change single fields on their own
    // copy. Its cover resolves to "abc.png" in the artwork folder.
    static queue::QueueTrack blue() {
        queue::QueueTrack t;
        t.id = 12;
        t.file_path = "/music/blue.flac";
        t.duration_ms = 215'000;
        t.title = "Blue";
        t.artist_name = "Nina";
        t.album_title = "Little Girl Blue";
        t.artwork_hash = "abc";
        t.artwork_format = "png";
        t.file_size = 999;
        return t;
    }

    // Taking the events also removes them, which lets the looped test read at(0) after each
    // announcement and get that case's payload. Events of other names are dropped with them, so
    // call this once per announcement.
    std::vector<std::string> payloads(const std::string& name) {
        std::vector<std::string> out;
        for (const auto& e : h.take_events())
            if (e.name == name) out.push_back(e.payload_json);
        return out;
    }

    // Keeps the updates sent through its handle in order of arrival, so tests can check sequence
    // as well as content.
    RecordedControls recorded;
};

TEST_F(Announce, TellsEveryServiceInTurnAndEndsTheOtherQueues) {
    fs::create_directories(artwork_folder());
    // Only the double-size thumbnail exists, so the 1x path must come out null. The full-size path
    // is expected although no "abc.png" is written.
    std::ofstream(artwork_folder() / "abc_2x.jpg") << "x";
    auto queues = std::make_shared<queue::DetachedQueues>();
    // Each of the other queues gets one entry at index 0, so that there is a session for the
    // announcement to end.
    queues->external_session->install({"/tmp/a.mp3"}, 0);
    queues->podcast_session->install({queue::PodcastQueueItem{}}, 0);
    queues->remote_session->install({queue::RemoteQueueTrack{"srv-1"}}, 0);
    h.app->state->manage(queues);
    auto tray = std::make_shared<tray::TrayMenuItems>();
    h.app->state->manage(tray);
    h.app->state->manage(recorded.handle());

    // The queues, tray and controls are found through the app's managed state, so they must be
    // registered before this call.
    announce::announce_track_change(*h.app, *state, blue(), true, kProfile);

    EXPECT_FALSE(queues->external_session->is_active());
    EXPECT_FALSE(queues->podcast_session->is_active());
    EXPECT_FALSE(queues->remote_session->is_active());

    const auto sent = payloads("player:track-changed");
    ASSERT_EQ(sent.size(), 1U);
    const auto now = test::parse_json(sent[0]);
    const std::string artwork = (artwork_folder() / "abc.png").string();
    // The interface's record: cover paths instead of hash and format.
    EXPECT_EQ(now["id"], 12);
    EXPECT_EQ(now["title"], "Blue");
    EXPECT_EQ(now["artwork_path"], artwork);
    EXPECT_TRUE(now["artwork_path_1x"].is_null());
    EXPECT_EQ(now["artwork_path_2x"], (artwork_folder() / "abc_2x.jpg").string());
    EXPECT_FALSE(now.contains("artwork_hash"));
    EXPECT_EQ(now.members().begin()->first, "id");

    EXPECT_EQ(tray->tooltip(), "Blue \u2014 Nina");

    // Metadata first, then "playing from the start".
    const std::vector<mc::MediaUpdate> expected{
        mc::MetadataUpdate{"Blue", "Nina", "Little Girl Blue", "cover:" + artwork, 215'000},
        mc::PlaybackUpdate{2, 0},
    };
    // Comparing the whole list checks order and number too: a repeated or extra update fails as
    // surely as a wrong one.
    EXPECT_EQ(recorded.updates, expected);
}

TEST_F(Announce, TooltipAndCoverFollowWhatTheTrackHas) {
    auto tray = std::make_shared<tray::TrayMenuItems>();
    h.app->state->manage(tray);
    h.app->state->manage(recorded.handle());
    struct Case {
        const char* name;
        std::optional<std::string> artist;
        std::optional<std::string> format;
        std::int64_t profile;
        std::string tooltip;
        bool cover;
    };
    // The cover needs a hash, a format and a known profile; without any one of them it is left
    // out. A missing or empty artist leaves the tooltip as the bare title, with no dash after it.
    const Case cases[] = {
        {"full", "Nina", "png", kProfile, "Blue \u2014 Nina", true},
        {"no artist", std::nullopt, "png", kProfile, "Blue", true},
        {"empty artist", "", "png", kProfile, "Blue", true},
        {"hash without format", "Nina", std::nullopt, kProfile, "Blue \u2014 Nina", false},
        {"no profile known", "Nina", "png", 0, "Blue \u2014 Nina", false},
    };
    for (const auto& c : cases) {
        auto track = blue();
        track.artist_name = c.artist;
        track.artwork_format = c.format;
        // The recorder is shared by all cases, so it is emptied to make the count of two and the
        // index 0 below refer to this case alone.
        recorded.updates.clear();
        announce::announce_track_change(*h.app, *state, track, true, c.profile);
        EXPECT_EQ(tray->tooltip(), c.tooltip) << c.name;
        ASSERT_EQ(recorded.updates.size(), 2U) << c.name;
        const auto& meta = std::get<mc::MetadataUpdate>(recorded.updates[0]);
        EXPECT_EQ(meta.cover_url.has_value(), c.cover) << c.name;
        // The controls get the artist as stored: an empty string stays an empty string here,
        // although the tooltip treats it like a missing one.
        EXPECT_EQ(meta.artist, c.artist) << c.name;
        const auto now = test::parse_json(payloads("player:track-changed").at(0));
        EXPECT_EQ(now["artwork_path"].is_null(), !c.cover) << c.name;
    }
}

// A track that starts past its beginning (a resume) is shown playing from where
// it starts.
TEST_F(Announce, TheControlsAreToldWhereTheTrackStarts) {
    h.app->state->manage(recorded.handle());
    // The last argument is the start position in milliseconds. The calls that leave it out report
    // 0, this one 61'000, in the playback update that follows the metadata.
    announce::announce_track_change(*h.app, *state, blue(), true, kProfile, 61'000);
    ASSERT_EQ(recorded.updates.size(), 2U);
    EXPECT_EQ(recorded.updates[1], (mc::MediaUpdate{mc::PlaybackUpdate{2, 61'000}}));
}

// This test registers no service at all, so each lookup comes back empty and the event to the
// interface must still go out.
TEST_F(Announce, WithoutTrayControlsOrOtherQueuesTheInterfaceIsStillTold) {
    announce::announce_track_change(*h.app, *state, blue(), true, kProfile);
    EXPECT_EQ(payloads("player:track-changed").size(), 1U);
}

}  // namespace
}  // namespace larkspin::test
