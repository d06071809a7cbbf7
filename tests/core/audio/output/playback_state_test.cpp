/*
 * Checks how the playback state turns a running count of output samples into a track position and
 * played time. The count itself keeps running; seeks, speed changes and track changes move the
 * base it is measured from and raise the epoch. Other tests cover the player state with the marks
 * that travel with it, and the numbering of requests. The last test runs a writer, an output and
 * three readers together to show that a snapshot never mixes two updates.
 */
#include "core/audio/playback_state.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace larkspin::audio {
namespace {

// A fresh state has no format yet, so 3 samples count as 3 seconds instead of dividing by zero.
TEST(PlaybackClock, ZeroRateOrChannelsDivideByOne)
{
    PlaybackState s;
    s.output_samples = 3;
    EXPECT_EQ(s.position_ms(), 3000U);
    s.sample_rate = 48000;
    s.channels = 2;
    s.output_samples = 96000;
    EXPECT_EQ(s.position_ms(), 1000U);
    // The argument is added to the samples already counted: 192000 samples at 48000 Hz stereo are
    // 2 seconds.
    EXPECT_EQ(s.position_ms_with(96000), 2000U);
}

TEST(PlaybackClock, PositionBeforeTheBaseReadsZero)
{
    PlaybackState s;
    s.sample_rate = 1000;
    s.channels = 1;
    s.base_samples = 5000;  // a mix still queued at a crossfade's hand-off
    s.output_samples = 2000;
    // 2000 minus 5000 would wrap around in unsigned arithmetic; the position has to stop at zero
    // until the count passes the base.
    EXPECT_EQ(s.position_ms(), 0U);
    s.output_samples = 6000;
    EXPECT_EQ(s.position_ms(), 1000U);
}

TEST(PlaybackClock, SpeedChangeKeepsPlayedTimeAndScalesWhatFollows)
{
    PlaybackState s;
    s.sample_rate = 48000;
    s.channels = 2;
    s.base_position_ms = 10000;
    // Speeds are clamped to the range 0.5 to 2.0, at both ends.
    s.set_speed(5.0F);
    EXPECT_EQ(s.speed.load(), 2.0F);
    s.set_speed(0.1F);
    EXPECT_EQ(s.speed.load(), 0.5F);
    s.set_speed(1.0F);
    const auto epoch = s.clock_epoch.load();
    s.set_speed_rebased(2.0F);
    EXPECT_EQ(s.clock_epoch.load(), epoch + 1);
    EXPECT_TRUE(s.speed_changed.load());
    // Ten seconds of stereo output at double speed cover 20 seconds of the track: 10000 + 20000 =
    // 30000 ms. Played time counts track time too, but leaves out the starting position.
    s.output_samples = 48000ULL * 2 * 10;
    EXPECT_EQ(s.position_ms(), 30000U);
    EXPECT_EQ(s.played_ms(), 20000U);
    s.rebase_clock(30000);
    EXPECT_EQ(s.played_ms(), 20000U);  // carried over
}

TEST(PlaybackClock, EpisodeSpeedOverridesUntilItEnds)
{
    PlaybackState s;
    s.sample_rate = 1000;
    s.channels = 1;
    s.episode_speed_active = true;
    s.speed = 1.25F;
    // During an episode the new speed is only remembered as the request; the clock goes on at
    // 1.25.
    s.set_speed(1.5F);
    EXPECT_EQ(s.requested_speed.load(), 1.5F);
    EXPECT_EQ(s.speed.load(), 1.25F);
    s.output_samples = 4000;
    const auto before = s.position_ms();
    // Ending the episode must move the base along with the speed. The 4 seconds of output stand at
    // 5000 ms at 1.25; applying 1.5 to the same samples would make the position jump to 6000.
    // Unlike set_speed_rebased, this starts played time again from zero.
    s.end_episode_speed();
    EXPECT_EQ(s.speed.load(), 1.5F);
    EXPECT_EQ(s.position_ms(), before);
    EXPECT_EQ(s.played_ms(), 0U);
}

TEST(PlaybackClock, StateByteAboveFourReadsIdle)
{
    PlaybackState s;
    s.player_state = 3;
    EXPECT_EQ(s.state(), PlayerState::Paused);
    s.player_state = 9;
    EXPECT_EQ(s.state(), PlayerState::Idle);
}

TEST(PlaybackClock, RestartsCoverEveryFormOfTheOldRebase)
{
    struct Case {
        const char* name;
        ClockStart start;
        std::uint64_t delivered_after;
        std::uint64_t position;
        std::uint64_t played;
    };
    // 1000 Hz mono, 4000 samples (4 s) played before the restart at speed 1.
    const Case cases[] = {
        {"seek", ClockStart::at(9000), 500, 9500, 500},
        {"speed change keeps played time", {.position_ms = 4000, .keep_played = true, .speed = 2.0F}, 500, 5000, 5000},
        {"crossfade hand-over counts the mix", {.position_ms = 300, .queued_samples = 200, .track_id = 8}, 500, 600, 500},
    };
    for (const auto& c : cases) {
        PlaybackState s;
        s.set_output_format(1000, 1);
        s.restart_clock(ClockStart{.track_id = 7});
        s.output_samples = 4000;
        // Read after the setup restart, so the check below sees the tested restart alone and
        // proves it raises the epoch exactly once.
        const auto epoch = s.clock_epoch.load();
        s.restart_clock(c.start);
        s.output_samples += c.delivered_after;
        const PlaybackSnapshot now = s.snapshot();
        EXPECT_EQ(now.position_ms, c.position) << c.name;
        EXPECT_EQ(now.played_ms, c.played) << c.name;
        // A restart without a track id keeps the current track, here 7.
        EXPECT_EQ(now.track_id, c.start.track_id.value_or(7)) << c.name;
        EXPECT_EQ(now.clock_epoch, epoch + 1) << c.name;
    }
}

TEST(PlaybackClock, StateChangesCarryWhatGoesWithThem)
{
    PlaybackState s;
    const auto now = std::chrono::steady_clock::now();
    s.set_player_state(PlayerState::Loading, now);
    EXPECT_EQ(s.snapshot().load_serial, 1U);
    s.set_player_state(PlayerState::Ended, now);
    EXPECT_TRUE(s.snapshot().ended);
    s.set_player_state(PlayerState::Idle, now);
    EXPECT_TRUE(s.snapshot().ended);  // idle leaves the end mark as it was
    s.set_player_state(PlayerState::Paused, now);
    EXPECT_FALSE(s.snapshot().ended);
    EXPECT_NE(s.pause_instant.load(), 0U);
    // mark_loading returns the state byte it replaced and counts as a new load. The caller hands
    // that byte to unmark_loading to go back, which works only while the state is still loading,
    // so a late undo cannot overwrite a newer state.
    EXPECT_EQ(s.mark_loading(), static_cast<std::uint8_t>(PlayerState::Paused));
    EXPECT_EQ(s.snapshot().load_serial, 2U);
    EXPECT_TRUE(s.unmark_loading(static_cast<std::uint8_t>(PlayerState::Paused)));
    EXPECT_EQ(s.state(), PlayerState::Paused);
    EXPECT_FALSE(s.unmark_loading(static_cast<std::uint8_t>(PlayerState::Idle)));  // no longer loading
}

TEST(PlaybackClock, ADeviceLossIsAPauseWithItsMoment)
{
    PlaybackState s;
    const auto now = std::chrono::steady_clock::now();
    s.set_player_state(PlayerState::Ended, now);
    // Starting from Ended shows that the loss clears the end mark as an ordinary pause does. Both
    // stamps hold the same moment.
    s.mark_device_lost(now);
    EXPECT_EQ(s.state(), PlayerState::Paused);
    EXPECT_FALSE(s.snapshot().ended);
    EXPECT_NE(s.device_lost_at.load(), 0U);
    EXPECT_EQ(s.pause_instant.load(), s.device_lost_at.load());
}

// One writer restarts the clock for track after track and changes the output
// format while an output adds samples and readers take snapshots: every snapshot
// must hold the track, speed, epoch and position of one and the same restart, and
// a rate with its own channel count. Track k starts at k * 10^9 ms, so a position
// read against another restart's base falls outside [k, k + 1) * 10^9.
TEST(PlaybackIntent, NumbersStartAtOneAndAnOlderCommitGivesWay) {
    PlaybackState state;
    const auto first = state.new_intent();
    const auto second = state.new_intent();
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    // A commit is refused once a higher number has been committed, so a slow request 1 cannot undo
    // request 2.
    EXPECT_TRUE(state.commit_intent(second));
    EXPECT_TRUE(state.commit_intent(second));  // the same request again
    EXPECT_FALSE(state.commit_intent(first));  // overtaken by the newer one
    EXPECT_TRUE(state.overtaken(first));
    EXPECT_FALSE(state.overtaken(second));
}

TEST(PlaybackClock, ReadersNeverSeeHalfAnUpdate)
{
    constexpr std::int64_t kSpan = 1'000'000'000;
    constexpr std::int64_t kRestarts = 20'000;      // at least this many updates
    constexpr std::uint64_t kChecks = 1'000'000;     // and on until the readers took this many
    constexpr std::int64_t kMostRestarts = 2'000'000;
    auto speed_of = [](std::int64_t k) { return k % 2 == 0 ? 1.0F : 2.0F; };
    auto rate_of = [](std::int64_t k) { return k % 3 == 0 ? 48000U : 44100U; };
    // The channel count follows from the rate, so a reader can spot a mixed format without knowing
    // which update it came from.
    auto channels_of = [](std::uint32_t rate) { return rate == 48000U ? 2 : 1; };

    PlaybackState s;
    // The starting format already obeys channels_of, since readers check it before the first
    // update.
    s.set_output_format(44100, 1);
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> torn{0};
    std::atomic<std::uint64_t> checked{0};
    std::atomic<int> reading{0};
    std::mutex fault_lock;
    std::string first_fault;

    std::thread output([&] {
        while (!done.load(std::memory_order_relaxed)) s.output_samples.fetch_add(480, std::memory_order_relaxed);
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            reading.fetch_add(1);
            while (!done.load(std::memory_order_relaxed)) {
                const PlaybackSnapshot now = s.snapshot();
                const std::int64_t k = now.track_id;
                const auto p = static_cast<std::int64_t>(now.position_ms);
                const bool format_whole = now.channels == channels_of(now.sample_rate);
                // Track 0 means no restart has been seen yet, so there is no clock to compare. The
                // epoch must equal k, which also requires that format changes leave the epoch
                // alone.
                const bool clock_whole = k == 0 || (p >= k * kSpan && p < (k + 1) * kSpan && now.speed == speed_of(k) &&
                                                    now.clock_epoch == static_cast<std::uint64_t>(k));
                checked.fetch_add(1, std::memory_order_relaxed);
                if (format_whole && clock_whole) continue;
                // Only the reader that raises the count from zero writes the text; the main thread
                // reads it after joining the readers.
                if (torn.fetch_add(1) == 0) {
                    std::lock_guard l(fault_lock);
                    first_fault = "track " + std::to_string(k) + " position " + std::to_string(p) + " speed " +
                                  std::to_string(now.speed) + " epoch " + std::to_string(now.clock_epoch) + " rate " +
                                  std::to_string(now.sample_rate) + " channels " + std::to_string(now.channels);
                }
            }
        });
    }
    // The updates begin once every reader runs, so they overlap whatever the load.
    while (reading.load() < 3) std::this_thread::yield();
    // Runs at least 20,000 restarts, then on until a million checks are made, but stops at two
    // million if the readers are starved.
    for (std::int64_t k = 1; k <= kMostRestarts && (k <= kRestarts || checked.load() < kChecks); ++k) {
        s.restart_clock(ClockStart{.position_ms = k * kSpan, .track_id = k, .speed = speed_of(k)});
        // A snapshot between these two calls rightly pairs track k with the previous format, which
        // is why readers judge format and clock separately.
        s.set_output_format(rate_of(k), static_cast<std::uint16_t>(channels_of(rate_of(k))));
    }
    // The other threads loop until this is set, so it must come before the joins.
    done = true;
    output.join();
    for (auto& t : readers) t.join();
    EXPECT_EQ(torn.load(), 0U) << first_fault;
    EXPECT_GT(checked.load(), 0U);
}

}  // namespace
}  // namespace larkspin::audio
