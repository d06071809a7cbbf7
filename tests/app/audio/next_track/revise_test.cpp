// The revision task: nothing before the decoder's request, a new preparation
// after it (with an auto-play top-up first), giving way to a load that arrived
// meanwhile, and the requests that start it on the runtime.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "app/audio/sources/library_load.hpp"
#include "app/audio/next_track/requests.hpp"
#include "app/audio/next_track/revise.hpp"
#include "planner_fixture.hpp"
#include "platform/runtime/runtime.hpp"

namespace larkspin {
namespace {

using namespace std::chrono_literals;
using audio::AudioCmd;

// Each test sets the queue, the cursor and the engine's state, runs the revision and reads what
// reached the decoder's channel. Most call revise directly on the test's thread, so its commands
// can be read as soon as it returns; the last goes through the runtime and has to wait for them.
// Reading with sent() also empties the channel, so a later count covers only the newest revision.
class Revise : public test::Planner {
protected:
    void SetUp() override {
        Planner::SetUp();
        for (std::int64_t id : {1, 2, 3}) add_track({.id = id, .album_id = id});
        queue({{1, "album", 1}, {2, "album", 2}, {3, "album", 3}});
        set_cursor(0);
    }
    std::int64_t next_of(const AudioCmd& cmd) {
        // Gives 0 for a command that is not SetNextTrack; the tracks here start at 1, so 0 never
        // passes for an expected one.
        const auto* set = cmd.as<AudioCmd::SetNextTrack>();
        return set ? set->info.track_id : 0;
    }
};

TEST_F(Revise, NothingBeforeTheDecoderAsks) {
    playing(1, false);
    next_track::revise(app);
    EXPECT_TRUE(sent().empty());

    // The prefetch flag is up this time, so the negative track id alone has to stop the revision.
    playing(-4);  // a stream plays
    next_track::revise(app);
    EXPECT_TRUE(sent().empty());
}

TEST_F(Revise, PreparesAgainAfterAChangeOfWhatComesNext) {
    playing(1);
    next_track::revise(app);
    auto cmds = sent();
    ASSERT_EQ(cmds.size(), 1U);
    EXPECT_EQ(next_of(cmds[0]), 2);

    // The cursor stays on the first entry, so repeating one makes track 1 its own successor.
    set_repeat("one");
    next_track::revise(app);
    cmds = sent();
    ASSERT_EQ(cmds.size(), 1U);
    EXPECT_EQ(next_of(cmds[0]), 1);
}

TEST_F(Revise, AtTheLastEntryAutoplayAppendsAndItsFirstTrackIsPrepared) {
    // Five tracks outside the queue for auto-play to pick from: 3 entries become 8.
    for (std::int64_t id = 4; id <= 8; ++id) add_track({.id = id});
    set_cursor(2);
    playing(3);
    next_track::revise(app);  // auto-play off: withdrawn
    auto cmds = sent();
    ASSERT_EQ(cmds.size(), 1U);
    EXPECT_NE(cmds[0].as<AudioCmd::ClearNextTrack>(), nullptr);
    EXPECT_FALSE(emitted("player:queue-changed"));

    sql("INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES ('playback.autoplay', 'true', "
        "'bool', 0)");
    next_track::revise(app);
    EXPECT_EQ(count("queue_item"), "8");
    EXPECT_TRUE(emitted("player:queue-changed"));
    cmds = sent();
    ASSERT_EQ(cmds.size(), 1U);
    // Positions count from 0, so 3 is the first appended entry. Its track is read back because the
    // test assumes no order of picks.
    EXPECT_EQ(std::to_string(next_of(cmds[0])), one("SELECT track_id FROM queue_item WHERE position = 3"));
}

TEST_F(Revise, GivesWayToALoadThatArrivedWhileItWaited) {
    playing(1);
    auto held = engine->action_lock();
    auto done = std::async(std::launch::async, [&] { next_track::revise(app); });
    // Still running after 200 ms: the revision is waiting for the action lock held here.
    EXPECT_EQ(done.wait_for(200ms), std::future_status::timeout);
    // The decoder loads another track: its prefetch flag goes down.
    engine->state().next_requested.store(false);
    // The flag went down before the unlock, so a revision that checked it only before waiting
    // would still send.
    held.unlock();
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(sent().empty());
}

TEST_F(Revise, WithoutAProfileOrAnEngineNothingHappens) {
    playing(1);
    // A copy, so that replacing its state leaves the fixture's app whole.
    auto bare = app;
    bare.state = std::make_shared<framework::ManagedState>();
    bare.state->manage(engine);
    next_track::revise(bare);  // no application state
    bare.state = std::make_shared<framework::ManagedState>();
    next_track::revise(bare);  // no engine
    EXPECT_TRUE(sent().empty());
}

TEST_F(Revise, RequestsRunOnTheRuntime) {
    app.runtime = std::make_shared<runtime::Runtime>(1, 1);
    playing(1);
    next_track::request_revision(app);
    auto cmd = decoder_rx.recv_for(10s);
    ASSERT_TRUE(cmd);
    EXPECT_EQ(next_of(*cmd), 2);

    next_track::request_revision_only(app);
    cmd = decoder_rx.recv_for(10s);
    ASSERT_TRUE(cmd);
    EXPECT_EQ(next_of(*cmd), 2);

    // No network source is configured: these start nothing.
    next_track::request_prefetch(app);
    next_track::request_revision_if_network(app);
    // try_recv does not wait, so the channel is checked only after the shutdown.
    app.runtime->shutdown();
    EXPECT_FALSE(decoder_rx.try_recv());
}

}  // namespace
}  // namespace larkspin
