// The next track on a network share through the real planner: asked for while
// the current track plays, its copy is made once in the profile's cache, then the
// planner looks again and hands the decoder the track, once. The transport is a
// fake that can hold its answers.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/audio/sources/library_load.hpp"
#include "app/audio/next_track/requests.hpp"
#include "app/netlib/live_source.hpp"
#include "app/netlib/prewarm.hpp"
#include "app/netlib/registry.hpp"
#include "app/netlib/track_availability.hpp"
#include "app/preferences/offline.hpp"
#include "planner_fixture.hpp"
#include "platform/runtime/runtime.hpp"
#include "support/fake_network_backend.hpp"

namespace larkspin {
namespace {

using namespace std::chrono_literals;
using audio::AudioCmd;

constexpr std::uint64_t kNextTrackBytes = 700'000;

class NetworkPrefetch : public test::Planner {
protected:
    void SetUp() override {
        Planner::SetUp();
        offline::set_offline(false);
        for (std::int64_t id : {1, 2, 3}) add_track({.id = id, .album_id = id});
        queue({{1, "album", 1}, {2, "album", 2}, {3, "album", 3}});
        set_cursor(0);
        network_location(2);
        backend->on_stat = [](std::string_view path) -> netlib::NetResult<netlib::RemoteEntry> {
            if (path != "music/2.flac") return tl::unexpected(netlib::NetError::not_found());
            return netlib::RemoteEntry{"2.flac", kNextTrackBytes, 1'700'000'000'000, false};
        };
        const auto profile = state->active_profile_id();
        ASSERT_TRUE(profile);
        netlib::sources::set_active_profile(*profile);
        netlib::LoadedSources loaded;
        loaded.profile_id = *profile;
        loaded.database_path = pool->database_path();
        loaded.cache_dir = root.tmp.path() / "network-audio";
        loaded.sources.emplace("source1", std::make_shared<netlib::LiveNetworkSource>("source1", "NAS", backend));
        ASSERT_TRUE(netlib::sources::install(std::move(loaded)));
        app.runtime = std::make_shared<runtime::Runtime>(1, 1);
    }
    void TearDown() override {
        backend->release();
        netlib::media::cancel_prewarm();
        netlib::sources::set_active_profile(std::nullopt);
    }

    // Waits until the planner tasks queued so far have run: the runtime has one
    // blocking thread, which takes its jobs in order.
    void planner_tasks_done() {
        std::promise<void> reached;
        app.runtime->spawn_blocking([&] { reached.set_value(); });
        ASSERT_EQ(reached.get_future().wait_for(10s), std::future_status::ready);
    }

    const std::string next_location = "lsnet://source1/music/2.flac";
    std::shared_ptr<test::FakeNetworkBackend> backend = std::make_shared<test::FakeNetworkBackend>();
};

TEST_F(NetworkPrefetch, TheNextShareTrackIsCopiedOnceThenPreparedOnce) {
    playing(1);
    backend->hold();  // the share is slow: both asks come while the first copy runs
    next_track::request_prefetch(app);
    next_track::request_prefetch(app);
    planner_tasks_done();
    EXPECT_FALSE(netlib::cached_local_file(next_location));
    EXPECT_TRUE(sent().empty());
    backend->release();

    const auto cmd = decoder_rx.recv_for(10s);
    ASSERT_TRUE(cmd);
    const auto* set = cmd->as<AudioCmd::SetNextTrack>();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->info.track_id, 2);
    EXPECT_EQ(test::next_path(*set), next_location);
    EXPECT_TRUE(netlib::cached_local_file(next_location));
    EXPECT_EQ(backend->stats.load(), 1);  // one copy, by one prewarm thread
    EXPECT_EQ(backend->reads.load(), 1);  // 700 KB in one chunk

    // Asked again with the copy in place: nothing to fetch, no second revision.
    next_track::request_prefetch(app);
    planner_tasks_done();
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(backend->stats.load(), 1);
}

}  // namespace
}  // namespace larkspin
