// A device lost under the player pauses it outside the decoder: the interface
// hears of it on the event bus, and the desktop's media controls learn the paused
// state at the position the clock stopped at, as they do for the decoder's own.
#include "app/audio/output_events.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include "core/audio/output/device_lost.hpp"
#include "core/audio/playback_state.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/framework/event_bus.hpp"
#include "platform/framework/managed_state.hpp"
#include "platform/media_controls/handle.hpp"

namespace larkspin::audio {
namespace {

// Checks what the rest of the desktop hears when the output device is lost. Desktop puts an event
// bus and a media controls handle into an AppHandle, and each test builds an emitter from that
// handle and a PlaybackState. What the emitter sends lands in two vectors, event names in one and
// playback updates in the other, which the tests compare. Both callbacks capture this, so a
// Desktop must stay where it was built.
struct Desktop {
    Desktop() {
        app.events = framework::EventBus::create();
        app.state = std::make_shared<framework::ManagedState>();
        heard = app.events->listen("", [this](const framework::Event& e) { events.push_back(e.name); });
        app.state->manage(std::make_shared<media_controls::MediaControlsHandle>(
            [this](media_controls::MediaUpdate update) {
                // Updates of other kinds are dropped, so the counts in the tests are of playback
                // updates alone.
                if (const auto* p = std::get_if<media_controls::PlaybackUpdate>(&update)) playback.push_back(*p);
                return true;
            },
            nullptr));
    }
    framework::AppHandle app;
    framework::Subscription heard;
    std::vector<std::string> events;
    std::vector<media_controls::PlaybackUpdate> playback;
};

TEST(OutputEvents, ALostDeviceTellsTheInterfaceAndTheMediaControlsThePlayerPausedWhereItStopped) {
    Desktop desktop;
    auto state = std::make_shared<PlaybackState>();
    const auto now = std::chrono::steady_clock::now();
    state->set_player_state(PlayerState::Playing, now);
    state->restart_clock(ClockStart::at(83'500));

    const auto hooks = output::recovery::output_hooks(output_event_emitter(desktop.app, state), {}, {});
    // The same now marks both the play and the pause, so no playing time is added and the position
    // stays at 83,500 ms.
    output::pause_on_device_lost(*state, hooks.device_lost,
                                 "audio device error: the requested device is no longer available", now);

    // Comparing the whole vector also fixes the order: the state change goes out before the error.
    EXPECT_EQ(desktop.events, (std::vector<std::string>{"player:state", "player:error"}));
    ASSERT_EQ(desktop.playback.size(), 1U);
    EXPECT_EQ(desktop.playback[0].state, 3);  // paused
    EXPECT_EQ(desktop.playback[0].position_ms, 83'500U);
}

TEST(OutputEvents, OtherReportsOfTheOutputLeaveTheMediaControlsAlone) {
    Desktop desktop;
    const auto emit = output_event_emitter(desktop.app, std::make_shared<PlaybackState>());
    emit("player:audio-mode-changed", "null");
    EXPECT_EQ(desktop.events, (std::vector<std::string>{"player:audio-mode-changed"}));
    EXPECT_TRUE(desktop.playback.empty());
}

}  // namespace
}  // namespace larkspin::audio
