// The planner after a change of the network situation, through the real planner
// and engine: a reload that no longer holds a share drops that share's queue
// entries and prepares what now follows; a reset before the reload drops nothing;
// offline mode makes the planner pass over a network next track.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/audio/sources/library_load.hpp"
#include "app/audio/next_track/requests.hpp"
#include "app/netlib/live_source.hpp"
#include "app/netlib/registry.hpp"
#include "app/netlib/source_changes.hpp"
#include "app/player/announce.hpp"
#include "app/preferences/offline.hpp"
#include "planner_fixture.hpp"
#include "platform/runtime/runtime.hpp"
#include "support/fake_network_backend.hpp"

namespace larkspin {
namespace {

using namespace std::chrono_literals;
using audio::AudioCmd;

class NetworkChanges : public test::Planner {
protected:
    void SetUp() override {
        Planner::SetUp();
        offline::set_offline(false);
        for (std::int64_t id : {1, 2, 3, 4}) add_track({.id = id, .album_id = id});
        queue({{1, "album", 1}, {2, "album", 2}, {3, "album", 3}, {4, "album", 4}});
        set_cursor(0);
        network_location(2);  // on source1
        sql("UPDATE track SET file_path = 'lsnet://source2/music/4.flac' WHERE id = 4");
        const auto id = state->active_profile_id();
        ASSERT_TRUE(id);
        profile = *id;
        // The listener start-up installs: a replaced registry prunes, health alone does not.
        netlib::set_sources_changed_listener([this](netlib::SourcesChange change) {
            if (change == netlib::SourcesChange::Registry)
                next_track::notify_network_sources_replaced(app);
            else
                next_track::notify_network_sources_changed(app);
        });
        app.runtime = std::make_shared<runtime::Runtime>(1, 1);
        // No copy of a share track is ever fetched: its arrival would ask the
        // planner for a revision of its own, at a moment no test chooses.
        backend->hold();
        netlib::sources::set_active_profile(profile);
        ASSERT_TRUE(install({"source1", "source2"}));
        planner_tasks_done();
        (void)sent();
    }
    void TearDown() override {
        backend->release();
        netlib::set_sources_changed_listener({});
        netlib::sources::set_active_profile(std::nullopt);
        offline::set_offline(false);
        app.runtime->shutdown();
    }

    // What a reload of this profile with these sources installs.
    bool install(const std::vector<std::string>& ids) {
        netlib::LoadedSources loaded;
        loaded.profile_id = profile;
        loaded.database_path = pool->database_path();
        for (const auto& source_id : ids)
            loaded.sources.emplace(source_id, std::make_shared<netlib::LiveNetworkSource>(source_id, source_id, backend));
        return netlib::sources::install(std::move(loaded));
    }

    // The runtime has one blocking thread, which takes its jobs in order.
    void planner_tasks_done() {
        std::promise<void> reached;
        app.runtime->spawn_blocking([&] { reached.set_value(); });
        ASSERT_EQ(reached.get_future().wait_for(10s), std::future_status::ready);
    }

    std::string queued_tracks() { return one("SELECT group_concat(track_id, ',') FROM (SELECT track_id FROM queue_item ORDER BY position)"); }

    std::int64_t profile = 0;
    std::shared_ptr<test::FakeNetworkBackend> backend = std::make_shared<test::FakeNetworkBackend>();
};

TEST_F(NetworkChanges, ARemovedShareLeavesTheQueueAndTheNextTrackIsPreparedAgain) {
    playing(1);
    {
        std::lock_guard lock(events_mutex);
        events.clear();
    }
    ASSERT_TRUE(install({"source2"}));  // the reload after source1 was removed
    planner_tasks_done();
    // A health change of a source may have asked for a revision of its own, so
    // the last next track sent is the one that counts.
    std::optional<std::int64_t> next;
    for (auto& cmd : sent())
        if (const auto* set = cmd.as<AudioCmd::SetNextTrack>()) next = set->info.track_id;
    EXPECT_EQ(next, 3);
    EXPECT_EQ(queued_tracks(), "1,3,4");
    EXPECT_EQ(one("SELECT value FROM profile_setting WHERE key = 'queue.current_index'"), "0");
    EXPECT_TRUE(emitted(std::string(netlib::kSourcesChangedEvent)));
    EXPECT_TRUE(emitted(player::kQueueChangedEvent));
}

TEST_F(NetworkChanges, AResetBeforeTheReloadDropsNothing) {
    netlib::sources::set_active_profile(profile);  // a profile switch, before the reload
    planner_tasks_done();
    EXPECT_EQ(queued_tracks(), "1,2,3,4");
    // A registry of another database decides nothing for this queue either.
    netlib::LoadedSources other;
    other.profile_id = profile;
    other.database_path = root.tmp.path() / "other.db";
    ASSERT_TRUE(netlib::sources::install(std::move(other)));
    planner_tasks_done();
    EXPECT_EQ(queued_tracks(), "1,2,3,4");
}

TEST_F(NetworkChanges, OfflineModePassesOverANetworkNextTrack) {
    playing(1);
    next_track::request_revision(app);
    auto cmd = decoder_rx.recv_for(10s);
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->as<AudioCmd::SetNextTrack>(), nullptr);  // the share track has no local copy yet

    offline::set_offline(true);
    next_track::notify_network_sources_changed(app);  // as set_offline_mode does
    cmd = decoder_rx.recv_for(10s);
    ASSERT_TRUE(cmd);
    const auto* set = cmd->as<AudioCmd::SetNextTrack>();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->info.track_id, 3);
    EXPECT_EQ(queued_tracks(), "1,2,3,4");  // offline keeps the entries; it only passes them over
}

}  // namespace
}  // namespace larkspin
