// The listening position watcher over a real profile database and engine state,
// on the program's test clock: a save about 16 s in, on a pause, after a seek,
// nothing for another load or another episode, and the saver task on a runtime
// of the test's own, which wakes when a queue is installed, holds no thread of
// its own, goes on after a save that throws and ends with the runtime.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "app/podcast/position_saver.hpp"
#include "core/base/clock.hpp"
#include "core/base/thread_name.hpp"
#include "platform/runtime/runtime.hpp"
#include "playback_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/process_memory.hpp"
#include "support/wait.hpp"

namespace larkspin::test {
namespace {

using podcast::playback::PositionWatch;

class PositionSaverTest : public PlaybackTest {
protected:
    void SetUp() override {
        PlaybackTest::SetUp();
        channel = add_channel("Show");
        episode = add_episode(channel, {.duration_ms = 3'600'000});
        item.home.value = queue::LocalEpisode{episode, channel};
        item.profile_id = profile_id;
        queues.podcast_session->install({item}, 0);
        record.track_id = -3;
        record.podcast_episode_id = episode;
        record.duration_ms = 3'600'000;
        services->now_playing = [this]() -> std::optional<audio::RadioMetadata> { return record; };
        at_position(100'000, true);
        player(audio::PlayerState::Playing);
    }
    // As the program's exit does: the runtime's work ends (the saver with it)
    // before the state goes.
    void TearDown() override {
        if (saver_app.runtime) saver_app.runtime->shutdown();
        PlaybackTest::TearDown();
    }
    // The saver as start-up starts it, on a fresh runtime.
    void start_saver() {
        saver_app.runtime = std::make_shared<runtime::Runtime>(2, 2);
        podcast::playback::position_saver(saver_app, services);
    }
    // Moves the test clock 250 ms at a time until `done`.
    template <class Done>
    bool tick_until(Done done) {
        return wait_until([&] {
            now_ms += 250;
            clock_.set(now_ms);
            return done();
        });
    }
    // The clock restarted at `ms` for the loaded episode: a seek when `seek`.
    void at_position(std::int64_t ms, bool seek) {
        audio::ClockStart start = audio::ClockStart::at(static_cast<std::uint64_t>(ms));
        start.track_id = -3;
        start.new_epoch = seek;
        engine->state().restart_clock(start);
    }
    void player(audio::PlayerState s) { engine->state().set_player_state(s, std::chrono::steady_clock::now()); }
    std::optional<std::int64_t> saved() {
        return number("SELECT position_ms FROM podcast_episode WHERE id = " + std::to_string(episode));
    }
    // One look at `ms` on the test clock.
    void look_at(PositionWatch& watch, std::int64_t ms) {
        clock_.set(ms);
        watch.look(item);
    }

    clock::ScopedTestClock clock_{0};
    std::int64_t now_ms = 0;
    framework::AppHandle saver_app;
    std::int64_t channel = 0, episode = 0;
    queue::PodcastQueueItem item;
    audio::RadioMetadata record;
};

TEST_F(PositionSaverTest, SavesAfterFifteenSecondsOnPauseAndAfterASeek) {
    PositionWatch watch(services);
    look_at(watch, 1'000);  // the first look only records the episode
    look_at(watch, 15'000);
    EXPECT_EQ(saved(), 0);
    at_position(116'000, false);
    look_at(watch, 16'000);
    EXPECT_EQ(saved(), 116'000);
    EXPECT_TRUE(taken_events().empty()) << "a periodic save is not announced";
    at_position(130'000, false);
    look_at(watch, 30'000);
    EXPECT_EQ(saved(), 116'000) << "no second save before 31 s";

    player(audio::PlayerState::Paused);
    look_at(watch, 31'500);
    EXPECT_EQ(saved(), 130'000);
    EXPECT_EQ(taken_events(), std::vector<std::string>{"podcast:updated {\"channel_id\":" + std::to_string(channel) + "}"});
    look_at(watch, 40'000);
    EXPECT_TRUE(taken_events().empty()) << "nothing more while paused";

    player(audio::PlayerState::Playing);
    at_position(500'000, true);
    look_at(watch, 41'000);
    EXPECT_EQ(saved(), 500'000) << "a seek saves at the next look";
}

TEST_F(PositionSaverTest, NothingIsSavedForAnotherLoadOrANewEpisodesFirstLook) {
    PositionWatch watch(services);
    look_at(watch, 1'000);
    record.track_id = -4;  // the engine plays something else
    look_at(watch, 20'000);
    EXPECT_EQ(saved(), 0);
    record.track_id = -3;
    const auto second = add_episode(channel, {.duration_ms = 60'000});
    item.home.value = queue::LocalEpisode{second, channel};
    record.podcast_episode_id = second;
    record.duration_ms = 60'000;
    look_at(watch, 40'000);
    EXPECT_EQ(number("SELECT position_ms FROM podcast_episode WHERE id = " + std::to_string(second)), 0)
        << "the first look at an episode never saves";
    player(audio::PlayerState::Paused);
    look_at(watch, 41'000);
    EXPECT_EQ(number("SELECT position_ms FROM podcast_episode WHERE id = " + std::to_string(second)), 0)
        << "100 s of a 60 s episode counts as played and is stored as 0";
    EXPECT_TRUE(number("SELECT played_at FROM podcast_episode WHERE id = " + std::to_string(second)));
}

TEST_F(PositionSaverTest, TheTaskWakesForAQueueAndLooksEverySecond) {
    queues.podcast_session->clear();
    start_saver();
    queues.podcast_session->install({item}, 0);
    services->queue_installed->notify();
    player(audio::PlayerState::Paused);
    // Looks at 1 s (recorded, paused) and then saves once the player plays and pauses again.
    ASSERT_TRUE(tick_until([&] { return now_ms > 3'000; }));
    player(audio::PlayerState::Playing);
    at_position(200'000, true);
    EXPECT_TRUE(tick_until([&] { return saved() == 200'000; }));
}

// A queue installed (and signalled) before the task first looks is watched all
// the same, by the runtime's threads: no thread of the saver's own exists while
// it watches and saves.
TEST_F(PositionSaverTest, AQueueIsWatchedWithoutAThreadOfItsOwn) {
    services->queue_installed->notify();
    start_saver();
    ASSERT_TRUE(tick_until([&] { return now_ms > 2'000; }));
    EXPECT_EQ(test::threads_named(base::kernel_thread_name("larkspin-podcast-saver")), 0U);
    player(audio::PlayerState::Paused);
    EXPECT_TRUE(tick_until([&] { return saved() == 100'000; }));
    EXPECT_EQ(test::threads_named(base::kernel_thread_name("larkspin-podcast-saver")), 0U);
    player(audio::PlayerState::Playing);
    at_position(300'000, true);
    EXPECT_TRUE(tick_until([&] { return saved() == 300'000; })) << "the next save comes too";
}

// The task waits while no queue is installed, looks and saves once one is, and
// lets go of everything it holds when its runtime shuts down, both while waiting
// for a queue and while looking.
TEST_F(PositionSaverTest, TheTaskSavesForAnInstalledQueueAndEndsWithTheRuntime) {
    queues.podcast_session->clear();
    const std::weak_ptr<podcast::PlaybackServices> held = services;
    const long alone = services.use_count();
    start_saver();
    saver_app.runtime->shutdown();
    EXPECT_TRUE(wait_until([&] { return held.use_count() == alone; })) << "the idle task let go";

    start_saver();
    queues.podcast_session->install({item}, 0);
    services->queue_installed->notify();
    ASSERT_TRUE(tick_until([&] {
        if (now_ms == 2'000) player(audio::PlayerState::Paused);
        return saved() == 100'000;
    }));
    EXPECT_GT(held.use_count(), alone);
    saver_app.runtime->shutdown();
    EXPECT_TRUE(wait_until([&] { return held.use_count() == alone; })) << "the watching task let go";
}

// A save of a server-held episode that throws is logged, and the task goes on
// to the next save.
TEST_F(PositionSaverTest, ASaveThatThrowsIsLoggedAndTheTaskGoesOn) {
    auto& log = test::LogCapture::instance();
    const std::size_t failed_before = log.count("podcast: position saver step failed");
    std::mutex handed_mutex;
    std::vector<std::uint64_t> handed;
    services->server.hand_over_position = [&](podcast::ServerPositionWrite w) {
        {
            const std::lock_guard lock(handed_mutex);
            handed.push_back(w.position_ms);
            if (handed.size() == 1) throw std::runtime_error("hand-over broke");
        }
        std::promise<void> answered;
        answered.set_value();
        return answered.get_future();
    };
    const auto positions = [&] {
        const std::lock_guard lock(handed_mutex);
        return handed;
    };
    item.home.value = queue::EpisodeHome::Server{
        std::make_shared<const queue::ServerEpisodeRef>(queue::ServerEpisodeRef{{}, "ep-7", "ch-7"})};
    queues.podcast_session->install({item}, 0);
    record.podcast_episode_id.reset();
    record.podcast_server_episode_id = "ep-7";
    std::atomic<int> announced{0};
    auto counting = services->app.events->listen("podcast:server-updated",
                                                 [&](const framework::Event&) { announced.fetch_add(1); });
    start_saver();
    ASSERT_TRUE(tick_until([&] { return now_ms > 2'000; }));
    player(audio::PlayerState::Paused);
    ASSERT_TRUE(tick_until([&] { return positions().size() == 1; }));
    EXPECT_TRUE(wait_until([&] { return log.count("podcast: position saver step failed") > failed_before; }));
    EXPECT_NE(log.text().find("hand-over broke"), std::string::npos);

    player(audio::PlayerState::Playing);
    at_position(400'000, true);
    EXPECT_TRUE(tick_until([&] { return announced.load() == 1; })) << "the seek's save comes and is announced";
    EXPECT_EQ(positions(), (std::vector<std::uint64_t>{100'000, 400'000}));
}

}  // namespace
}  // namespace larkspin::test
