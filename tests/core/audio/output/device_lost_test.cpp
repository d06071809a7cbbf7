#include "core/audio/output/device_lost.hpp"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace larkspin::output {
namespace {

using audio::PlayerState;

// Whoever is told of the loss (the interface, the media controls) reads the
// player as paused at that moment, never the state before.
TEST(PauseOnDeviceLost, PausesThePlayerBeforeItTellsTheEngine)
{
    audio::PlaybackState state;
    const auto now = std::chrono::steady_clock::now();
    state.set_player_state(PlayerState::Ended, now);
    struct Seen {
        std::string message;
        PlayerState state;
        bool ended;
        bool loss_stamped;
    };
    std::vector<Seen> seen;
    pause_on_device_lost(
        state,
        [&](const std::string& message) {
            const auto snap = state.snapshot();
            seen.push_back({message, snap.state, snap.ended, state.device_lost_at.load() != 0});
        },
        "audio device error: the device was unplugged", now);
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].message, "audio device error: the device was unplugged");
    EXPECT_EQ(seen[0].state, PlayerState::Paused);
    EXPECT_FALSE(seen[0].ended);
    EXPECT_TRUE(seen[0].loss_stamped);

    // Without anyone to tell, the player still pauses.
    audio::PlaybackState alone;
    alone.set_player_state(PlayerState::Playing, now);
    pause_on_device_lost(alone, {}, "audio device error: gone", now);
    EXPECT_EQ(alone.state(), PlayerState::Paused);
}

}  // namespace
}  // namespace larkspin::output
