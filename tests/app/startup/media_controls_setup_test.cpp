// Presses on the desktop's media controls as the player sees them: each event
// kind becomes its player action on a real engine channel, seeks land where the
// controls' arithmetic says, the position refresh reads the engine's clock, and
// start-up registers the controls only beside a main window.
#include "app/audio/sources/library_load.hpp"
#include "app/startup/media_controls_setup.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/player_actions/fixture.hpp"
#include "platform/context/window_config.hpp"
#include "platform/framework/windows.hpp"
#include "platform/media_controls/control_event.hpp"
#include "platform/media_controls/handle.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {
namespace {

using media_controls::ControlEvent;
using media_controls::ControlKind;

// Puts a control event through on_control_event and judges it by what leaves the player:
// commands_after turns the engine commands from sent() into short words, and clip_controls
// collects the payloads meant for an open clip. The tests set player state, position and queue
// through PlayerActionsTest first, because the same press can mean different commands in different
// states. Other tests skip the events and read player_facts, playing_position or the managed state
// after install directly.
class MediaControlsSetup : public PlayerActionsTest {
protected:
    // The commands the event sent, by kind, with a seek's target.
    std::vector<std::string> commands_after(const ControlEvent& event) {
        // The event goes in before sent() is read. The table test compares each press with its own
        // commands alone, so it relies on sent() not returning those of an earlier press.
        media_controls::on_control_event(app, event);
        std::vector<std::string> out;
        for (const auto& cmd : sent()) {
            if (cmd.as<audio::AudioCmd::Pause>()) out.push_back("pause");
            else if (cmd.as<audio::AudioCmd::Resume>()) out.push_back("resume");
            else if (cmd.as<audio::AudioCmd::Stop>()) out.push_back("stop");
            else if (const auto* seek = cmd.as<audio::AudioCmd::Seek>()) out.push_back("seek " + std::to_string(seek->position_ms));
            else if (const auto load = test::as_library_load(cmd)) out.push_back("load " + std::to_string(load->track_id));
            else out.push_back("other");
        }
        // A press that reaches no engine command gives an empty list, and an unlisted command
        // still shows as "other", so an extra command fails the comparison.
        return out;
    }
    // The payloads stay as JSON text, so a string keeps its quotes: pause reads as "\"pause\"".
    std::vector<std::string> clip_controls() {
        std::vector<std::string> out;
        for (const auto& e : events_named("clip:control")) out.push_back(e.payload_json);
        return out;
    }
};

TEST_F(MediaControlsSetup, EachPressBecomesItsPlayerAction) {
    library_queue(3);
    set_cursor(0);
    struct Case {
        const char* name;
        audio::PlayerState state;
        std::int64_t position_ms;
        ControlEvent event;
        std::vector<std::string> commands;
    };
    // A step is 5,000 ms: forward from 3,200 gives 8,200, while back would give -1,800 and is held
    // at 0. SeekBy adds its own amount, 10,000 + 1,999 = 11,999, and SetPosition takes 30,000 as
    // it is. The queue's cursor is not reset between rows, so Next goes from track 1 to 2 and
    // Previous starts from there; keep those two in this order.
    const Case cases[] = {
        {"toggle while playing", audio::PlayerState::Playing, 0, {ControlKind::Toggle}, {"pause"}},
        {"toggle while paused", audio::PlayerState::Paused, 0, {ControlKind::Toggle}, {"resume"}},
        {"play while paused", audio::PlayerState::Paused, 0, {ControlKind::Play}, {"resume"}},
        {"pause", audio::PlayerState::Playing, 0, {ControlKind::Pause}, {"pause"}},
        {"stop", audio::PlayerState::Playing, 0, {ControlKind::Stop}, {"stop"}},
        {"step back near the start", audio::PlayerState::Playing, 3'200, {ControlKind::SeekStep, false}, {"seek 0"}},
        {"step forward", audio::PlayerState::Playing, 3'200, {ControlKind::SeekStep, true}, {"seek 8200"}},
        {"seek by", audio::PlayerState::Playing, 10'000, {ControlKind::SeekBy, true, 1'999}, {"seek 11999"}},
        {"set position", audio::PlayerState::Playing, 10'000, {ControlKind::SetPosition, true, 30'000}, {"seek 30000"}},
        {"next", audio::PlayerState::Playing, 0, {ControlKind::Next}, {"load 2"}},
        {"previous early in the track", audio::PlayerState::Playing, 1'000, {ControlKind::Previous}, {"load 1"}},
    };
    for (const auto& c : cases) {
        // State and position are set anew for each row, since Toggle picks pause or resume by the
        // state and the steps count from the position.
        set_player(c.state);
        set_position(c.position_ms);
        EXPECT_EQ(commands_after(c.event), c.commands) << c.name;
    }
    // With no clip open, none of the presses above may be announced to one.
    EXPECT_TRUE(clip_controls().empty());
}

TEST_F(MediaControlsSetup, AnOpenClipTakesPauseAloneButStopReachesTheEngineToo) {
    // From here a pause belongs to the clip, so the engine gets nothing even though its state says
    // Playing.
    actions->clip_open = true;
    set_player(audio::PlayerState::Playing);
    EXPECT_TRUE(commands_after({ControlKind::Pause}).empty());
    EXPECT_EQ(commands_after({ControlKind::Stop}), std::vector<std::string>{"stop"});
    // Read once after both presses, so this also checks that Stop was announced to the clip as
    // well as sent to the engine, and in that order.
    EXPECT_EQ(clip_controls(), (std::vector<std::string>{"\"pause\"", "\"stop\""}));
}

// The desktop's volume and raise are not the player's to follow: the engine, the
// stored volume and the window stay as they were, and no raise is offered even
// beside a main window. The volume the controls show is the player's own.
TEST_F(MediaControlsSetup, ADesktopVolumeAndARaiseLeaveThePlayerAndItsWindowAsTheyWere) {
    // 0.8 differs from the 0.25 the desktop asks for below, so a write that got through would
    // show.
    engine->state().volume.store(0.8F);
    const std::string stored_before = one("SELECT value FROM profile_setting WHERE key = 'player.volume'");
    media_controls::on_control_event(app, {ControlKind::SetVolume, true, 0, 0.25});
    EXPECT_TRUE(sent().empty());
    EXPECT_FLOAT_EQ(engine->state().volume.load(), 0.8F);
    EXPECT_EQ(one("SELECT value FROM profile_setting WHERE key = 'player.volume'"), stored_before);
    EXPECT_TRUE(events_named("player:volume-changed").empty());

    app.windows = std::make_shared<framework::Windows>();
    context::WindowConfig main;
    main.label = "main";
    ASSERT_TRUE(app.windows->create(main));
    // Minimised first, so that a raise which took effect would change the flag checked below.
    app.windows->set_minimized("main", true);
    const auto before = app.windows->get("main");
    ASSERT_TRUE(before);
    media_controls::on_control_event(app, {ControlKind::Raise});
    const auto after = app.windows->get("main");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->visible, before->visible);
    EXPECT_TRUE(after->minimized);
    EXPECT_EQ(after->focused, before->focused);

    // A speed other than 1 shows that the rate is read from the engine and is not a constant.
    engine->state().set_speed(1.25F);
    const auto facts = media_controls::player_facts(app);
    EXPECT_FALSE(facts.can_raise);
    // The float 0.8F widens to about 0.800000012, so the expected value must be the float too; a
    // plain 0.8 would fail this comparison. The rates below are exact in binary and need no such
    // care.
    EXPECT_DOUBLE_EQ(facts.volume, 0.8F);
    EXPECT_DOUBLE_EQ(facts.rate, 1.25);
    EXPECT_DOUBLE_EQ(facts.minimum_rate, 0.5);
    EXPECT_DOUBLE_EQ(facts.maximum_rate, 2.0);
}

TEST_F(MediaControlsSetup, TheRefreshReadsTheClockOnlyWhilePlaying) {
    set_position(12'000);
    set_player(audio::PlayerState::Playing);
    EXPECT_EQ(media_controls::playing_position(app), 12'000U);
    // The position stays at 12,000 throughout, so an empty answer can come only from the state.
    for (const auto state : {audio::PlayerState::Paused, audio::PlayerState::Loading, audio::PlayerState::Idle,
                             audio::PlayerState::Ended}) {
        set_player(state);
        EXPECT_EQ(media_controls::playing_position(app), std::nullopt) << int(state);
    }
    // A handle whose managed state holds nothing, so there is no engine to ask: the answer is
    // empty, not a failure.
    framework::AppHandle bare;
    bare.state = std::make_shared<framework::ManagedState>();
    EXPECT_EQ(media_controls::playing_position(bare), std::nullopt);
}

TEST_F(MediaControlsSetup, StartUpRegistersTheControlsOnlyBesideAMainWindow) {
    // No session bus: the controls' thread gives up quietly on its own.
    TempDir nowhere;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (nowhere.path() / "none").string()).c_str(), 1);
    app.windows = std::make_shared<framework::Windows>();
    // The window registry exists but is empty here, so what counts is a window in it and not the
    // registry itself.
    media_controls::install(app);
    EXPECT_EQ(app.state->try_get<media_controls::MediaControlsHandle>(), nullptr);

    context::WindowConfig main;
    main.label = "main";
    ASSERT_TRUE(app.windows->create(main));
    // The same app is installed again after the first call registered nothing; the new window is
    // the only difference between the two.
    media_controls::install(app);
    EXPECT_NE(app.state->try_get<media_controls::MediaControlsHandle>(), nullptr);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace larkspin::test
