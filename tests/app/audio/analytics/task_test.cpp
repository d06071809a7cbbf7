// The task on a real runtime: order of handling, the flush behind plays, errors
// that do not stop it, its end when the senders are gone, and the exit's drain.
#include "app/audio/analytics/task.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "app/audio/analytics/start.hpp"
#include "app/audio/exit_drain.hpp"
#include "platform/runtime/runtime.hpp"
#include "profile_fixture.hpp"

namespace larkspin {
namespace {

using namespace std::chrono_literals;
using audio::AnalyticsEvent;

class AnalyticsTask : public test::AnalyticsProfile {
protected:
    void SetUp() override {
        AnalyticsProfile::SetUp();
        app.runtime = std::make_shared<runtime::Runtime>(1, 2);
        for (std::int64_t id : {1, 2, 3, 4}) add_track({.id = id, .duration_ms = 200'000});
        queue({{1, "album", 5}, {2, "album", 5}, {3, "album", 5}, {4, "album", 5}});
        set_cursor(0);
    }
    void TearDown() override { app.runtime->shutdown(); }

    static auto deadline() { return std::chrono::steady_clock::now() + 10s; }
};

TEST_F(AnalyticsTask, FlushBehindPlaysWakesAfterTheirRows) {
    auto [tx, rx] = audio::analytics_channel();
    auto ended = analytics::run(std::move(rx), context());
    for (std::uint64_t intent = 1; intent <= 3; ++intent)
        ASSERT_TRUE(tx.send(AnalyticsEvent::TrackEnded{static_cast<std::int64_t>(intent), true, 150'000, "album", 5,
                                                       intent}));
    audio::FlushSignal flushed;
    ASSERT_TRUE(tx.send(AnalyticsEvent::Flush{flushed}));
    ASSERT_TRUE(flushed.wait_until(deadline()));
    EXPECT_EQ(count("play_event"), "3");
    EXPECT_EQ(one("SELECT GROUP_CONCAT(track_id, ',') FROM (SELECT track_id FROM play_event ORDER BY id)"), "1,2,3");
    EXPECT_EQ(cursor(), "3");  // three advances, in order
    EXPECT_EQ(sent().size(), 3U);

    tx = audio::AnalyticsSender{};
    EXPECT_TRUE(ended.wait_until(deadline()));
}

TEST_F(AnalyticsTask, FailingEventsDoNotStopTheTask) {
    // Without the application state every profile-bound event fails.
    framework::AppHandle bare = app;
    bare.state = std::make_shared<framework::ManagedState>();
    auto [tx, rx] = audio::analytics_channel();
    auto ended = analytics::run(std::move(rx), analytics::TaskContext{bare, decoder_tx, {}});
    ASSERT_TRUE(tx.send(AnalyticsEvent::TrackListened{1, 1000, "album", 5}));
    ASSERT_TRUE(tx.send(AnalyticsEvent::PrefetchNext{}));
    audio::FlushSignal flushed;
    ASSERT_TRUE(tx.send(AnalyticsEvent::Flush{flushed}));
    EXPECT_TRUE(flushed.wait_until(deadline()));
    EXPECT_FALSE(ended.notified());
    tx = audio::AnalyticsSender{};
    EXPECT_TRUE(ended.wait_until(deadline()));
}

TEST_F(AnalyticsTask, ExitFlushWaitsForPlaysSentBefore) {
    auto decoder_side = analytics::start_analytics(app, decoder_tx);
    ASSERT_TRUE(decoder_side.send(AnalyticsEvent::TrackListened{2, 120'000, "album", 5}));
    decoder_side = audio::AnalyticsSender{};  // the decoder has ended
    EXPECT_TRUE(analytics::flush_analytics(app, deadline()));
    EXPECT_EQ(count("play_event"), "1");
    EXPECT_EQ(count("scrobble_queue"), "1");
}

TEST_F(AnalyticsTask, ExitFlushGivesUpAtTheDeadline) {
    auto decoder_side = analytics::start_analytics(app, decoder_tx);
    // A player action holds the lock, so the advance of this play cannot finish.
    auto held = engine->action_lock();
    ASSERT_TRUE(decoder_side.send(AnalyticsEvent::TrackEnded{1, true, 150'000, "album", 5, 1}));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(analytics::flush_analytics(app, start + 300ms));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    held.unlock();
    // Once the lock is free the advance and the flush behind it go through.
    EXPECT_TRUE(analytics::flush_analytics(app, deadline()));
    EXPECT_EQ(cursor(), "1");
}

TEST_F(AnalyticsTask, OrderlyExitWritesThePlaysReportedBeforeIt) {
    auto decoder_side = analytics::start_analytics(app, decoder_tx);
    for (std::int64_t track : {1, 2})
        ASSERT_TRUE(decoder_side.send(AnalyticsEvent::TrackListened{track, 120'000, "album", 5}));
    const auto start = std::chrono::steady_clock::now();
    audio::shutdown_audio(app);
    EXPECT_LT(std::chrono::steady_clock::now() - start, audio::kExitBudget + 1s);
    EXPECT_EQ(count("play_event"), "2");
}

// The task serves the application and owns none of it: while it waits, the
// application's state and runtime go with their last owner, whether the sending
// end is the test's own or the engine's link registered in that state.
TEST_F(AnalyticsTask, AWaitingTaskKeepsNoPartOfTheApplication) {
    for (const bool linked_in_state : {false, true}) {
        framework::AppHandle own = app;
        own.state = std::make_shared<framework::ManagedState>();
        own.state->manage(state);
        own.state->manage(engine);
        own.runtime = std::make_shared<runtime::Runtime>(1, 1);
        const std::weak_ptr<framework::ManagedState> weak_state = own.state;
        const std::weak_ptr<runtime::Runtime> weak_runtime = own.runtime;
        audio::AnalyticsSender sender;
        if (linked_in_state) {
            (void)analytics::start_analytics(own, decoder_tx);
        } else {
            auto [tx, rx] = audio::analytics_channel();
            sender = std::move(tx);
            (void)analytics::run(std::move(rx), analytics::TaskContext{own, decoder_tx, {}});
        }
        own = {};
        EXPECT_TRUE(weak_state.expired()) << linked_in_state;
        EXPECT_TRUE(weak_runtime.expired()) << linked_in_state;
    }
}

TEST_F(AnalyticsTask, NoTaskMeansNothingToWaitFor) {
    EXPECT_TRUE(analytics::flush_analytics(app, std::chrono::steady_clock::now()));
}

}  // namespace
}  // namespace larkspin
