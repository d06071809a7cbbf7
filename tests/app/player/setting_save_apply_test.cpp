// The apply step of the player setters against a profile switch: the switch
// waits for an apply in progress, so that it never loads its settings into the
// engine before a late value of the previous profile lands on top of them.
#include "app/player/setting_save_apply.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

#include "../commands/player_sound_fixture.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

class SettingSaveApply : public test::PlayerSettingCommands {};

TEST_F(SettingSaveApply, AProfileSwitchWaitsUntilTheApplyIsDone) {
    activate(5);  // creates profile 5's database
    activate(4);
    const std::array entries{player::SettingEntry{"audio.mono", "true", preferences::SettingValueType::Bool}};
    std::atomic<bool> switched{false};
    std::thread switcher;
    bool writer_was_held = false;
    auto done = player::save_and_apply(*state, 4, entries, [&]() -> tl::expected<void, AppError> {
        switcher = std::thread([&] {
            state->profile_slot().replace(ActiveProfile::make(5, pools.at(5)));
            switched = true;
        });
        // A queued switch shows as a busy slot to new readers.
        writer_was_held = test::wait_until([&] { return state->profile_slot().try_active_profile_id().busy; }) &&
                          !switched.load();
        return {};
    });
    switcher.join();
    EXPECT_TRUE(done);
    EXPECT_TRUE(writer_was_held);
    EXPECT_EQ(state->active_profile_id().value_or(0), 5);
    EXPECT_EQ(row(4, "audio.mono")->value, "true");
}

}  // namespace
}  // namespace larkspin
