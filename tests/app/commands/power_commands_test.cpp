// The keep-awake switch and the display hold through their table entries: the
// row the switch stores, the refusals that store or send nothing, and the
// keep-awake worker following both on the stand-in desktop of a private bus.
#include <gtest/gtest.h>

#include "app/commands/player/player_commands.hpp"
#include "core/base/clock.hpp"
#include "platform/power/worker.hpp"
#include "player_sound_fixture.hpp"
#include "support/desktop_services.hpp"
#include "support/session_bus.hpp"

namespace larkspin::test {
namespace {

constexpr std::int64_t kAwakeProfile = 4;

class KeepAwakeCommand : public PlayerSettingCommands {
protected:
    void SetUp() override {
        PlayerSettingCommands::SetUp();
        commands::register_power_commands(h.table);
    }
    Answer set(const std::string& args) { return h.call("player_set_keep_awake", args); }
};

TEST_F(KeepAwakeCommand, StoresOneOrZeroAndKeepsTheRowsValueType) {
    activate(kAwakeProfile);
    clock::ScopedTestClock at(1'700'000'000'000);
    EXPECT_TRUE(Succeeds(set(R"({"enabled":true})"), "null"));
    EXPECT_EQ(row(kAwakeProfile, "playback.keep_awake"), (StoredSetting{"1", "bool", 1'700'000'000'000}));
    put(kAwakeProfile, "playback.keep_awake", "true");  // an older row typed "string"
    at.advance(5);
    EXPECT_TRUE(Succeeds(set(R"({"enabled":false,"expectedProfileId":4})"), "null"));
    EXPECT_EQ(row(kAwakeProfile, "playback.keep_awake"), (StoredSetting{"0", "string", 1'700'000'000'005}));
}

TEST_F(KeepAwakeCommand, WithoutTheExpectedProfileNothingIsStored) {
    EXPECT_TRUE(Fails(set(R"({"enabled":false})"), "\"no profile is currently active\""));
    EXPECT_TRUE(Fails(set(R"({"enabled":false,"expectedProfileId":3})"),
                      "\"active profile changed (expected id=3, active id=None)\""));
    activate(kAwakeProfile);
    EXPECT_TRUE(Fails(set(R"({"enabled":false,"expectedProfileId":3})"),
                      "\"active profile changed (expected id=3, active id=Some(4))\""));
    EXPECT_EQ(row(kAwakeProfile, "playback.keep_awake"), std::nullopt);
    refuse_writes_of(kAwakeProfile, "playback.keep_awake");
    const auto refused = set(R"({"enabled":false})");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.json.rfind("\"database error: ", 0), 0U) << refused.json;
}

// While music plays, switching keep-awake off gives the sleep lock back and
// switching it on takes it again; a value that could not be stored changes nothing.
TEST_F(KeepAwakeCommand, TheWorkerFollowsTheSwitchDuringPlayback) {
    SessionBus bus;
    ScopedEnv system_bus("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
    DesktopServices services{bus.address()};
    activate(kAwakeProfile);
    power::set_keep_awake(true);
    power::set_playing(true);
    ASSERT_TRUE(services.wait_for("Inhibit", 1));
    EXPECT_TRUE(Succeeds(set(R"({"enabled":false})"), "null"));
    ASSERT_TRUE(services.wait_for("InhibitReleased", 1));
    EXPECT_TRUE(Succeeds(set(R"({"enabled":true})"), "null"));
    ASSERT_TRUE(services.wait_for("Inhibit", 2));

    refuse_writes_of(kAwakeProfile, "playback.keep_awake");
    EXPECT_FALSE(set(R"({"enabled":false})").ok);
    power::set_playing(false);  // the one release that follows is this one's
    ASSERT_TRUE(services.wait_for("InhibitReleased", 2));
    EXPECT_EQ(services.calls_named("Inhibit").size(), 2U);
    EXPECT_EQ(services.calls_named("InhibitReleased").size(), 2U);
    power::stop_worker();
}

// The display hold through its table entry, while music plays with the window
// shown: held asks the screen saver too, let go falls back to the sleep lock
// alone. An argument that is not a boolean sends nothing, and a worker that has
// ended still gets the answer null.
TEST_F(KeepAwakeCommand, TheDisplayHoldReachesTheWorkerAndAnswersNull) {
    SessionBus bus;
    ScopedEnv system_bus("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
    DesktopServices services{bus.address()};
    const auto hold = [&](const std::string& args) { return h.call("player_hold_display", args); };
    EXPECT_FALSE(hold("{}").ok);
    EXPECT_FALSE(hold(R"({"held":1})").ok);
    EXPECT_FALSE(hold(R"({"held":"true"})").ok);
    power::set_playing(true);
    ASSERT_TRUE(services.wait_for("Inhibit", 1));
    EXPECT_TRUE(services.calls_named("ScreenSaverInhibit").empty()) << "a refused call sent a hold";

    EXPECT_TRUE(Succeeds(hold(R"({"held":true})"), "null"));
    ASSERT_TRUE(services.wait_for("ScreenSaverInhibit", 1));
    EXPECT_TRUE(Succeeds(hold(R"({"held":true})"), "null"));  // the same hold: nothing new
    EXPECT_TRUE(Succeeds(hold(R"({"held":false})"), "null"));
    ASSERT_TRUE(services.wait_for("ScreenSaverUnInhibit", 1));
    ASSERT_TRUE(services.wait_for("Inhibit", 3));
    EXPECT_EQ(services.calls_named("ScreenSaverInhibit").size(), 1U);

    power::stop_worker();
    EXPECT_TRUE(Succeeds(hold(R"({"held":true})"), "null"));
    EXPECT_EQ(services.calls_named("ScreenSaverInhibit").size(), 1U);
}

}  // namespace
}  // namespace larkspin::test
