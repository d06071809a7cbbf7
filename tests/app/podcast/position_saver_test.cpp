// The listening position watcher over a real profile database and engine state,
// on the program's test clock: a save about 16 s in, on a pause, after a seek,
// nothing for another load or another episode, and the watcher thread that wakes
// when a queue is installed.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/podcast/position_saver.hpp"
#include "core/base/clock.hpp"
#include "playback_fixture.hpp"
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

TEST_F(PositionSaverTest, TheThreadWakesForAQueueAndLooksEverySecond) {
    queues.podcast_session->clear();
    podcast::playback::PositionSaver saver(services);
    queues.podcast_session->install({item}, 0);
    services->queue_installed->notify();
    player(audio::PlayerState::Paused);
    // Looks at 1 s (recorded, paused) and then saves once the player plays and pauses again.
    std::int64_t now = 0;
    auto tick_until = [&](auto done) {
        return wait_until([&] {
            now += 250;
            clock_.set(now);
            return done();
        });
    };
    ASSERT_TRUE(tick_until([&] { return now > 3'000; }));
    player(audio::PlayerState::Playing);
    at_position(200'000, true);
    EXPECT_TRUE(tick_until([&] { return saved() == 200'000; }));
}

// The loop itself, on a thread of the test's own: it waits while no queue is
// installed, looks and saves once one is, and returns when asked to stop, both
// while waiting for a queue and while looking.
TEST_F(PositionSaverTest, TheLoopSavesForAnInstalledQueueAndEndsWhenStopped) {
    queues.podcast_session->clear();
    {
        std::jthread idle([this](const std::stop_token& stop) { podcast::playback::position_saver(services, stop); });
    }
    std::atomic<bool> returned{false};
    std::jthread loop([this, &returned](const std::stop_token& stop) {
        podcast::playback::position_saver(services, stop);
        returned = true;
    });
    queues.podcast_session->install({item}, 0);
    services->queue_installed->notify();
    std::int64_t now = 0;
    ASSERT_TRUE(wait_until([&] {
        now += 250;
        clock_.set(now);
        if (now == 2'000) player(audio::PlayerState::Paused);
        return saved() == 100'000;
    }));
    loop.request_stop();
    loop.join();
    EXPECT_TRUE(returned);
}

}  // namespace
}  // namespace larkspin::test
