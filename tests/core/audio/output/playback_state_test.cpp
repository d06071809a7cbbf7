#include "core/audio/playback_state.hpp"

#include <gtest/gtest.h>

namespace larkspin::audio {
namespace {

TEST(PlaybackClock, ZeroRateOrChannelsDivideByOne)
{
    PlaybackState s;
    s.output_samples = 3;
    EXPECT_EQ(s.position_ms(), 3000U);
    s.sample_rate = 48000;
    s.channels = 2;
    s.output_samples = 96000;
    EXPECT_EQ(s.position_ms(), 1000U);
    EXPECT_EQ(s.position_ms_with(96000), 2000U);
}

TEST(PlaybackClock, PositionBeforeTheBaseReadsZero)
{
    PlaybackState s;
    s.sample_rate = 1000;
    s.channels = 1;
    s.base_samples = 5000;  // old tail still queued at a gapless hand-off
    s.base_counts_for_played = true;
    s.output_samples = 2000;
    EXPECT_EQ(s.position_ms(), 0U);
    EXPECT_EQ(s.played_ms(), 0U);
    s.output_samples = 6000;
    EXPECT_EQ(s.position_ms(), 1000U);
    EXPECT_EQ(s.played_ms(), 1000U);
}

TEST(PlaybackClock, SpeedChangeKeepsPlayedTimeAndScalesWhatFollows)
{
    PlaybackState s;
    s.sample_rate = 48000;
    s.channels = 2;
    s.base_position_ms = 10000;
    s.set_speed(5.0F);
    EXPECT_EQ(s.speed.load(), 2.0F);
    s.set_speed(0.1F);
    EXPECT_EQ(s.speed.load(), 0.5F);
    s.set_speed(1.0F);
    const auto epoch = s.clock_epoch.load();
    s.set_speed_rebased(2.0F);
    EXPECT_EQ(s.clock_epoch.load(), epoch + 1);
    EXPECT_TRUE(s.speed_changed.load());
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
    s.set_speed(1.5F);
    EXPECT_EQ(s.requested_speed.load(), 1.5F);
    EXPECT_EQ(s.speed.load(), 1.25F);
    s.output_samples = 4000;
    const auto before = s.position_ms();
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

}  // namespace
}  // namespace larkspin::audio
