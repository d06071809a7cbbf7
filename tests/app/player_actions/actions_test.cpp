/*
 * Runs the player actions through the application handle and checks what each one leaves behind:
 * commands on the engine's channel, values in the engine's state, rows in the profile database,
 * events and log lines. No decoder runs behind the channel, so the tests store the player state
 * themselves and read the commands in its place. Reading the commands empties the channel, so each
 * read covers only what was sent since the one before. Events and log lines pile up instead, which
 * is why the tests take the last event or compare with a count taken before the action.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/global_shortcuts/service.hpp"
#include "app/player_actions/global_shortcuts.hpp"
#include "app/player_actions/like.hpp"
#include "app/audio/radio_metadata.hpp"
#include "app/player_actions/transport.hpp"
#include "app/player_actions/volume.hpp"
#include "fixture.hpp"

namespace larkspin::test {
namespace {

// Empty on purpose: it gives these tests a suite name of their own over the shared fixture.
class TransportTest : public PlayerActionsTest {};

// The state alone picks the command. A toggle during Loading sends nothing, so a second press
// cannot disturb a load that is under way.
TEST_F(TransportTest, ToggleFollowsThePlayerState) {
    struct Case {
        audio::PlayerState state;
        const char* sent;  // variant name, or "" for nothing
    };
    const Case cases[] = {
        {audio::PlayerState::Playing, "Pause"},
        {audio::PlayerState::Paused, "Resume"},
        {audio::PlayerState::Loading, ""},
        {audio::PlayerState::Idle, "Load"},
        {audio::PlayerState::Ended, "Load"},
    };
    // Idle and Ended load the current queue entry, so without a queued track these rows would end
    // in a failed resume and send no Load.
    library_queue(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        set_player(c.state);
        player_actions::toggle_playback(app, "taskbar");
        const auto cmds = sent();
        if (std::string(c.sent).empty()) {
            EXPECT_TRUE(cmds.empty());
            continue;
        }
        ASSERT_EQ(cmds.size(), 1U);
        EXPECT_EQ(audio::variant_name(cmds[0]), c.sent);
    }
}

// The handler of a registered combination acts when the key goes down; the key
// coming up again runs nothing, so one press toggles once.
TEST_F(TransportTest, AShortcutActsOnTheKeyGoingDownOnly) {
    library_queue(1);
    set_player(audio::PlayerState::Playing);
    // The last argument tells whether the key is down. The release comes first, while a track
    // plays, so a handler that ignored the argument would already send a Pause here.
    global_shortcuts::shortcut_pressed(app, global_shortcuts::GlobalAction::TogglePlayback, false);
    EXPECT_TRUE(sent().empty());
    global_shortcuts::shortcut_pressed(app, global_shortcuts::GlobalAction::TogglePlayback, true);
    const auto cmds = sent();
    ASSERT_EQ(cmds.size(), 1U);
    EXPECT_EQ(audio::variant_name(cmds[0]), "Pause");
}

TEST_F(TransportTest, AStateByteAboveEndedCountsAsIdle) {
    library_queue(1);
    // Stored as a bare number because the fixture's setter takes only the enum. Read as idle, it
    // makes the toggle load the queued track.
    engine->state().player_state = 9;
    player_actions::toggle_playback(app, "tray");
    const auto load = only_load();
    ASSERT_TRUE(load);
    EXPECT_EQ(load->track_id, 1);
}

// These calls give their caller no error to look at, so the log line, with the surface's name in
// front, is how a failure shows.
TEST_F(TransportTest, AFailedResumeOrSendIsLoggedWithTheSurface) {
    // Nothing to resume.
    auto before = logged("taskbar play_pause: resume failed");
    player_actions::toggle_playback(app, "taskbar");
    EXPECT_EQ(logged("taskbar play_pause: resume failed"), before + 1);

    before = logged("mpd play: failed");
    player_actions::request_play(app, "mpd");
    EXPECT_EQ(logged("mpd play: failed"), before + 1);

    // The player counts as playing here so that the toggle takes the pause path, where the send
    // itself fails; from idle it would look for something to resume first.
    close_decoder();
    set_player(audio::PlayerState::Playing);
    before = logged("tray play_pause: send failed");
    player_actions::toggle_playback(app, "tray");
    EXPECT_EQ(logged("tray play_pause: send failed"), before + 1);
}

TEST_F(TransportTest, AnOpenClipTakesTheTransportControls) {
    // With a clip open the controls go out as "clip:control" events. The engine counts as playing,
    // so a toggle that missed the clip would show up as a Pause command.
    actions->clip_open = true;
    set_player(audio::PlayerState::Playing);
    player_actions::toggle_playback(app, "taskbar");
    player_actions::pause(app);
    EXPECT_TRUE(sent().empty());  // the clip handled both
    player_actions::stop(app);
    const auto cmds = sent();  // stop reaches the engine as well
    ASSERT_EQ(cmds.size(), 1U);
    EXPECT_NE(cmds[0].as<audio::AudioCmd::Stop>(), nullptr);
    // Handing the control to the clip counts as success, although the engine gets no command.
    EXPECT_TRUE(player_actions::play(app));
    EXPECT_TRUE(sent().empty());

    // Each payload is a JSON string, so the quotes are part of the expected text. The list also
    // fixes the order and shows that stop told the clip as well as the engine.
    std::vector<std::string> controls;
    for (const auto& e : events_named("clip:control")) controls.push_back(e.payload_json);
    EXPECT_EQ(controls, (std::vector<std::string>{"\"toggle\"", "\"pause\"", "\"stop\"", "\"play\""}));

    // Once the clip is closed, pause goes to the engine again and the number of clip events stays
    // at four.
    player_actions::set_clip_open(app, false);
    player_actions::pause(app);
    EXPECT_EQ(sent().size(), 1U);
    EXPECT_EQ(events_named("clip:control").size(), 4U);
}

TEST_F(TransportTest, PlayResumesAPausedTrackAndLeavesPlayingAlone) {
    set_player(audio::PlayerState::Paused);
    EXPECT_TRUE(player_actions::play_or_resume(app));
    auto cmds = sent();
    ASSERT_EQ(cmds.size(), 1U);
    EXPECT_NE(cmds[0].as<audio::AudioCmd::Resume>(), nullptr);
    // Play is already fulfilled in these states, so the call succeeds without a command and does
    // not restart the track.
    for (const auto s : {audio::PlayerState::Playing, audio::PlayerState::Loading}) {
        set_player(s);
        EXPECT_TRUE(player_actions::play_or_resume(app));
        EXPECT_TRUE(sent().empty());
    }
}

class VolumeTest : public PlayerActionsTest {
protected:
    std::string stored() { return one("SELECT value FROM profile_setting WHERE key = 'player.volume'"); }
    std::string stored_at() { return one("SELECT updated_at FROM profile_setting WHERE key = 'player.volume'"); }
};

// The command carries the value as given, while the result, the engine's state, the row and the
// event hold the clamped one. For 1.5 the command says 1.5, the state 1.0, the row "100" and the
// event 1.0.
TEST_F(VolumeTest, SetSendsTheValueAndKeepsItClamped) {
    struct Case {
        float given;
        float kept;
        const char* stored;
        const char* event;
    };
    const Case cases[] = {{0.75F, 0.75F, "75", "0.75"}, {1.5F, 1.0F, "100", "1.0"}, {-0.2F, 0.0F, "0", "0.0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const auto set = player_actions::set_volume(app, c.given);
        ASSERT_TRUE(set);
        EXPECT_EQ(*set, c.kept);
        const auto cmds = sent();
        ASSERT_EQ(cmds.size(), 1U);
        const auto* sv = cmds[0].as<audio::AudioCmd::SetVolume>();
        ASSERT_NE(sv, nullptr);
        EXPECT_EQ(sv->volume, c.given);  // the engine gets the value unchanged
        EXPECT_EQ(engine->state().volume.load(), c.kept);
        EXPECT_EQ(stored(), c.stored);
        EXPECT_EQ(events_named("player:volume-changed").back().payload_json, c.event);
    }
}

// Comparisons with NaN are false, so a plain range check would let it through to the state and the
// row. It has to be turned into 0 explicitly.
TEST_F(VolumeTest, ANotANumberVolumeIsKeptAsSilence) {
    const auto set = player_actions::set_volume(app, std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE(set);
    EXPECT_EQ(*set, 0.0F);
    EXPECT_EQ(engine->state().volume.load(), 0.0F);
    EXPECT_EQ(stored(), "0");
    EXPECT_EQ(events_named("player:volume-changed").back().payload_json, "0.0");  // valid JSON, not "nan"
}

// The send has to come before the other effects: when it fails, the state stays at 0.5, the row
// keeps its seeded 80 and no event goes out.
TEST_F(VolumeTest, AFailedSendChangesNothing) {
    close_decoder();
    engine->state().volume = 0.5F;
    const auto set = player_actions::set_volume(app, 0.9F);
    ASSERT_FALSE(set);
    EXPECT_EQ(engine->state().volume.load(), 0.5F);
    EXPECT_EQ(stored(), "80");
    EXPECT_TRUE(events_named("player:volume-changed").empty());

    const auto before = logged("player action: volume failed");
    // From 0.5 a step of 5 is a real change, so a send is attempted and fails. The step only logs
    // this.
    player_actions::step_volume(app, "global shortcut", 5);
    EXPECT_EQ(logged("player action: volume failed"), before + 1);
}

// Saving updates an existing row and does not insert one. The missing row is no error: the call
// still succeeds with the new volume.
TEST_F(VolumeTest, AProfileWithoutAVolumeRowKeepsNone) {
    sql("DELETE FROM profile_setting WHERE key = 'player.volume'");
    const auto set = player_actions::set_volume(app, 0.4F);
    ASSERT_TRUE(set);
    EXPECT_EQ(*set, 0.4F);
    EXPECT_EQ(stored(), "<none>");
}

TEST_F(VolumeTest, StepsStayWithinZeroAndOneHundred) {
    struct Case {
        float from;
        std::int32_t delta;
        const char* stored;  // "80" (the seeded value) when nothing was written
        bool changed;
    };
    // Steps are counted in percentage points and then clamped: 98 + 5 = 103 becomes 100, and 3 - 5
    // = -2 becomes 0. At 100 a further step up changes nothing, so there is no command, no event
    // and no write.
    const Case cases[] = {
        {0.98F, 5, "100", true}, {1.0F, 5, "80", false}, {0.03F, -5, "0", true}, {0.5F, 5, "55", true},
        {0.5F, -2'000'000'000, "0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " by " + std::to_string(c.delta));
        // Puts back what the previous round wrote. The row also differs from the engine's volume,
        // which shows that a step starts from the engine: 0.5 plus 5 points gives 55, not 85.
        set_setting("player.volume", "80");
        engine->state().volume = c.from;
        const auto events_before = events_named("player:volume-changed").size();
        player_actions::step_volume(app, "global shortcut", c.delta);
        EXPECT_EQ(stored(), c.stored);
        EXPECT_EQ(events_named("player:volume-changed").size(), events_before + (c.changed ? 1 : 0));
        EXPECT_EQ(sent().size(), c.changed ? 1U : 0U);
    }
}

// Both threads step up from 50. If both read 50 before either wrote, the result would be 55; 60
// shows that each step reads, changes and stores as one unit. Spawned tasks run inline in this
// fixture, so after the joins the row is final.
TEST_F(VolumeTest, ShortcutStepsAreFivePointsAndSerialised) {
    engine->state().volume = 0.5F;
    std::thread a([&] { global_shortcuts::run_action(app, global_shortcuts::GlobalAction::VolumeUp); });
    std::thread b([&] { global_shortcuts::run_action(app, global_shortcuts::GlobalAction::VolumeUp); });
    a.join();
    b.join();
    EXPECT_EQ(stored(), "60");
    global_shortcuts::run_action(app, global_shortcuts::GlobalAction::VolumeDown);
    EXPECT_EQ(stored(), "55");
}

TEST(VolumePercent, RoundsAndSaturates) {
    // 0.125 is exact in binary, so the product is exactly 12.5 and a true tie.
    EXPECT_EQ(player_actions::volume_percent(0.125F), 13);  // a half rounds away from zero
    EXPECT_EQ(player_actions::volume_percent(0.754F), 75);
    EXPECT_EQ(player_actions::volume_percent(std::numeric_limits<float>::quiet_NaN()), 0);
    // Converting an out-of-range float to an integer is undefined in C++, so infinity has to be
    // caught before the cast and gives the largest value.
    EXPECT_EQ(player_actions::volume_percent(std::numeric_limits<float>::infinity()),
              std::numeric_limits<std::int64_t>::max());
}

class LikeTest : public PlayerActionsTest {};

TEST_F(LikeTest, TogglesOnlyALibraryTrack) {
    std::vector<std::int64_t> toggled;
    bool fail = false;
    // Stands in for the library's like toggle and records the ids it gets. The flag is captured by
    // reference, so the same function can be made to fail later in the test.
    others->toggle_like_track = [&](std::int64_t id) -> tl::expected<void, AppError> {
        if (fail) return tl::unexpected(AppError::other("database is locked"));
        toggled.push_back(id);
        return {};
    };
    struct Case {
        std::int64_t clock_track;
        bool toggles;
    };
    // Only a positive id is a library track. Zero and negative ids must not reach the toggle and
    // leave a log line instead.
    const Case cases[] = {{5, true}, {0, false}, {-3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clock_track);
        toggled.clear();
        engine->state().clock_track_id = c.clock_track;
        const auto before = logged("like: no library track playing");
        global_shortcuts::run_action(app, global_shortcuts::GlobalAction::ToggleLike);
        EXPECT_EQ(toggled, c.toggles ? std::vector<std::int64_t>{c.clock_track} : std::vector<std::int64_t>{});
        EXPECT_EQ(logged("like: no library track playing"), before + (c.toggles ? 0 : 1));
    }
    fail = true;
    // A library track again, so that the call gets as far as the failing toggle; the error ends in
    // the log.
    engine->state().clock_track_id = 5;
    const auto before = logged("player action: like failed");
    player_actions::toggle_like(app, "tray");
    EXPECT_EQ(logged("player action: like failed"), before + 1);
}

TEST(GlobalActionNames, RoundTrip) {
    using global_shortcuts::GlobalAction;
    // The actions are listed by hand, so a new one is covered only once it is added here.
    for (const auto a : {GlobalAction::TogglePlayback, GlobalAction::Next, GlobalAction::Previous,
                         GlobalAction::ToggleLike, GlobalAction::VolumeUp, GlobalAction::VolumeDown})
        EXPECT_EQ(global_shortcuts::parse_global_action(global_shortcuts::global_action_name(a)), a);
    EXPECT_EQ(global_shortcuts::global_action_name(GlobalAction::ToggleLike), "toggleLike");
    // Names begin with a small letter and parsing is case-sensitive, so the enumerator's own
    // spelling is refused.
    EXPECT_FALSE(global_shortcuts::parse_global_action("VolumeUp"));
}

class RadioSlotTest : public PlayerActionsTest {};

TEST_F(RadioSlotTest, HoldsTheLastPublishedRecord) {
    radio_metadata::RadioSlot slot;
    EXPECT_FALSE(slot.current());
    audio::RadioMetadata first;
    first.track_id = -1;
    first.title = "Morning Show";
    // A copy with only the title changed, so the title alone tells which record the slot holds.
    audio::RadioMetadata second = first;
    second.title = "Evening Show";
    radio_metadata::publish(app, slot, first);
    radio_metadata::publish(app, slot, second);
    ASSERT_TRUE(slot.current());
    EXPECT_EQ(slot.current()->title, "Evening Show");
    const auto published = events_named("player:radio-metadata");
    // The slot keeps just the newest record, but each publish sends its own event.
    ASSERT_EQ(published.size(), 2U);
    EXPECT_NE(published[1].payload_json.find("\"title\":\"Evening Show\""), std::string::npos);
    slot.clear();
    EXPECT_FALSE(slot.current());

    // Without an event bus the slot is updated all the same.
    framework::AppHandle silent;
    // The slot was cleared above, so the title found afterwards can only come from this call.
    radio_metadata::publish(silent, slot, first);
    EXPECT_EQ(slot.current()->title, "Morning Show");
}

}  // namespace
}  // namespace larkspin::test
