// The sound setting commands and the audio settings snapshot, called through
// their table entries against real profile databases and a real engine channel.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/base/clock.hpp"
#include "player_sound_fixture.hpp"

namespace larkspin {
namespace {

using test::Fails;
using test::StoredSetting;
using test::Succeeds;

// The tests below spell this id out in their JSON arguments and in the expected text "active
// id=Some(4)", so those have to change with it.
constexpr std::int64_t kSoundProfile = 4;

// One call, the rows it must leave, the command it must send and what it must
// leave in the shared playback state.
struct SoundCase {
    const char* command;
    const char* args;
    const char* rows;  // sound rows afterwards, "key=value:type" in key order
    // Empty for the setters that reach the engine through the shared state alone, such as the
    // ReplayGain mode.
    std::vector<std::string> sent;
    // Mono, balance and stereo width answer true without looking: their cases check the queued
    // command instead.
    std::function<bool(const audio::PlaybackState&)> engine_holds;
    // True for the ReplayGain and normalize setters, which must raise exactly one event; the
    // others must raise none.
    bool loudness_event;
};

class SoundCommands : public test::PlayerSettingCommands {};

TEST_F(SoundCommands, EachSetterStoresNormalisesAndApplies) {
    using S = const audio::PlaybackState&;
    // The engine's values carry over from case to case, so the order matters. Mode "track" leaves
    // code 1 before "Album" must bring it back to 0, and 2048 taps stand before 512 must turn into
    // 256. Swapped, those checks could pass on a value that was there already.
    const std::vector<SoundCase> cases = {
        {"player_set_replaygain", R"({"enabled":true})", "audio.replaygain=true:bool", {"SetReplayGain(true)"},
         [](S s) { return s.replaygain_enabled.load(); }, true},
        {"player_set_replaygain_mode", R"({"mode":"album"})", "audio.replaygain_mode=album:string", {},
         [](S s) { return s.replaygain_mode.load() == 2; }, true},
        {"player_set_replaygain_mode", R"({"mode":"track"})", "audio.replaygain_mode=track:string", {},
         [](S s) { return s.replaygain_mode.load() == 1; }, true},
        // Only the exact lower-case words count; anything else is auto.
        {"player_set_replaygain_mode", R"({"mode":"Album"})", "audio.replaygain_mode=auto:string", {},
         [](S s) { return s.replaygain_mode.load() == 0; }, true},
        {"player_set_replaygain_mode", R"({"mode":""})", "audio.replaygain_mode=auto:string", {},
         [](S s) { return s.replaygain_mode.load() == 0; }, true},
        {"player_set_replaygain_options", R"({"preampDb":20.5,"fallbackDb":-7.25,"preventClipping":false})",
         "audio.replaygain_fallback=-7.25:string audio.replaygain_preamp=15:string "
         "audio.replaygain_prevent_clipping=false:bool",
         {},
         [](S s) {
             // 20.5 lies above the limit of 15, so the row and the engine both hold 15, while
             // -7.25 is within range and stays. Both numbers are exact in binary, so comparing
             // floats with == is sound here.
             return s.replaygain_preamp_db.load() == 15.0F && s.replaygain_fallback_db.load() == -7.25F &&
                    !s.replaygain_prevent_clipping.load();
         },
         true},
        // 1e39 is infinite as a 32-bit float and is held at the limit; 0.1 keeps its shortest text.
        {"player_set_replaygain_options", R"({"preampDb":1e39,"fallbackDb":0.1,"preventClipping":true})",
         "audio.replaygain_fallback=0.1:string audio.replaygain_preamp=15:string "
         "audio.replaygain_prevent_clipping=true:bool",
         {},
         [](S s) { return s.replaygain_preamp_db.load() == 15.0F && s.replaygain_fallback_db.load() == 0.1F; }, true},
        {"player_set_replaygain_options", R"({"preampDb":3.0,"fallbackDb":-1e39,"preventClipping":true})",
         "audio.replaygain_fallback=-15:string audio.replaygain_preamp=3:string "
         "audio.replaygain_prevent_clipping=true:bool",
         {},
         [](S s) { return s.replaygain_preamp_db.load() == 3.0F && s.replaygain_fallback_db.load() == -15.0F; }, true},
        {"player_set_normalize", R"({"enabled":true})", "audio.normalize=true:bool", {"SetNormalize(true)"},
         [](S s) { return s.normalize.load(); }, true},
        {"player_set_dsd_dop", R"({"enabled":true})", "audio.dsd_dop=true:bool", {},
         [](S s) { return s.dsd_dop.load(); }, false},
        {"player_set_dsd_precision", R"({"taps":2048})", "audio.dsd_precision=2048:int", {},
         [](S s) { return s.dsd_precision.load() == 2048; }, false},
        {"player_set_dsd_precision", R"({"taps":512})", "audio.dsd_precision=256:int", {},
         [](S s) { return s.dsd_precision.load() == 256; }, false},
        {"player_set_dsd_precision", R"({"taps":0})", "audio.dsd_precision=256:int", {},
         [](S s) { return s.dsd_precision.load() == 256; }, false},
        {"player_set_balance", R"({"value":-150})", "audio.balance=-100:int", {"SetBalance(-100)"},
         [](S) { return true; }, false},
        {"player_set_balance", R"({"value":37})", "audio.balance=37:int", {"SetBalance(37)"}, [](S) { return true; },
         false},
        {"player_set_stereo_width", R"({"value":250})", "audio.stereo_width=200:int", {"SetStereoWidth(200)"},
         [](S) { return true; }, false},
        {"player_set_stereo_width", R"({"value":-5})", "audio.stereo_width=0:int", {"SetStereoWidth(0)"},
         [](S) { return true; }, false},
        {"player_set_mono", R"({"enabled":true})", "audio.mono=true:bool", {"SetMono(true)"}, [](S) { return true; },
         false},
        {"player_set_visualizer", R"({"enabled":false})", "ui.visualizer=false:bool", {},
         [](S s) { return !s.visualizer.load(); }, false},
    };
    activate(kSoundProfile);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args);
        // Clears the rows of the previous case, since c.rows is compared with the whole set of
        // sound rows and not just with the key being set.
        sql(kSoundProfile, "DELETE FROM profile_setting WHERE key LIKE 'audio.%' OR key LIKE 'ui.%'");
        // The visualizer case switches the flag off, so it has to be on beforehand for the check
        // to show a change.
        shared().visualizer.store(true);
        // Throws away events raised earlier, so the count at the end belongs to this call.
        h.take_events();
        EXPECT_TRUE(Succeeds(h.call(c.command, c.args), "null"));
        EXPECT_EQ(sound_rows(kSoundProfile), c.rows);
        // Also empties the channel for the next case.
        EXPECT_EQ(sent(), c.sent);
        EXPECT_TRUE(c.engine_holds(shared()));
        EXPECT_EQ(events_named("player:loudness-changed"), c.loudness_event ? 1U : 0U);
    }
}

TEST_F(SoundCommands, RewritingAValueStampsTheRowAnewAndAppliesAgain) {
    activate(kSoundProfile);
    // Fixes the time that setters write into updated_at, so the row can be compared exactly.
    clock::ScopedTestClock at(1'000);
    ASSERT_TRUE(Succeeds(h.call("player_set_balance", R"({"value":10})"), "null"));
    at.set(2'000);
    ASSERT_TRUE(Succeeds(h.call("player_set_balance", R"({"value":10})"), "null"));
    // The value is the same 10, yet the time moved from 1000 to 2000: an equal value is written
    // again and not skipped.
    EXPECT_EQ(row(kSoundProfile, "audio.balance"), (StoredSetting{"10", "int", 2'000}));
    EXPECT_EQ(sent(), (std::vector<std::string>{"SetBalance(10)", "SetBalance(10)"}));

    // An existing row of another type takes the setter's type.
    put(kSoundProfile, "audio.mono", "1");
    ASSERT_TRUE(Succeeds(h.call("player_set_mono", R"({"enabled":false})"), "null"));
    // The row put in as "1" of type string at time 1 comes out with value, type and time all
    // replaced.
    EXPECT_EQ(row(kSoundProfile, "audio.mono"), (StoredSetting{"false", "bool", 2'000}));
}

// The profile check has to come before the store, the send and the event, so a refused call leaves
// no trace in any of them.
TEST_F(SoundCommands, AnExpectedProfileThatIsNotActiveChangesNothing) {
    const char* const calls[][2] = {
        {"player_set_mono", R"({"enabled":true,"expectedProfileId":3})"},
        {"player_set_replaygain", R"({"enabled":true,"expectedProfileId":3})"},
        {"player_set_replaygain_options", R"({"preampDb":1,"fallbackDb":1,"preventClipping":false,"expectedProfileId":3})"},
        {"player_set_visualizer", R"({"enabled":true,"expectedProfileId":3})"},
    };
    // Both ways of not matching are tried: another profile is active, or none is. The open profile
    // comes first, which also creates the database read after the loop.
    for (const bool profile_open : {true, false}) {
        if (profile_open) activate(kSoundProfile);
        else deactivate();
        // The message names both ids, and an absent profile is written as None.
        const std::string expected = profile_open ? "\"active profile changed (expected id=3, active id=Some(4))\""
                                                  : "\"active profile changed (expected id=3, active id=None)\"";
        for (const auto& [command, args] : calls) {
            SCOPED_TRACE(std::string(command) + (profile_open ? " with profile 4" : " without a profile"));
            h.take_events();
            EXPECT_TRUE(Fails(h.call(command, args), expected));
            EXPECT_EQ(sent(), std::vector<std::string>{});
            EXPECT_EQ(events_named("player:loudness-changed"), 0U);
        }
    }
    // No profile is active after the loop; the rows are read through the pool the fixture kept.
    EXPECT_EQ(sound_rows(kSoundProfile), "");
    // The refused calls asked for the visualizer on and clipping prevention off, so the starting
    // values, false and true, show that neither was applied.
    EXPECT_FALSE(shared().visualizer.load());
    EXPECT_TRUE(shared().replaygain_prevent_clipping.load());

    // The matching id (and null) go through.
    activate(kSoundProfile);
    EXPECT_TRUE(Succeeds(h.call("player_set_mono", R"({"enabled":true,"expectedProfileId":4})"), "null"));
    // A null id counts as no expectation, so the call goes through whichever profile is active.
    EXPECT_TRUE(Succeeds(h.call("player_set_dsd_dop", R"({"enabled":true,"expectedProfileId":null})"), "null"));
    EXPECT_EQ(sound_rows(kSoundProfile), "audio.dsd_dop=true:bool audio.mono=true:bool");
}

// SetUp leaves the profile slot empty, so these calls have nowhere to store. They still succeed,
// and the engine gets the value.
TEST_F(SoundCommands, WithoutAProfileTheValueIsAppliedAndNothingStored) {
    EXPECT_TRUE(Succeeds(h.call("player_set_mono", R"({"enabled":true})"), "null"));
    EXPECT_TRUE(Succeeds(h.call("player_set_normalize", R"({"enabled":true})"), "null"));
    EXPECT_EQ(sent(), (std::vector<std::string>{"SetMono(true)", "SetNormalize(true)"}));
    EXPECT_TRUE(shared().normalize.load());
    // One event for two calls: normalize raises it and mono does not.
    EXPECT_EQ(events_named("player:loudness-changed"), 1U);
}

// Shows that the three options are written one after another, each standing on its own, and that
// the engine is touched only after all of them succeed.
TEST_F(SoundCommands, AFailedWriteKeepsTheEarlierRowsAndLeavesTheEngineAlone) {
    activate(kSoundProfile);
    // The fallback is the second write, so the refusal falls between a row that is already stored
    // and one that is not yet tried.
    refuse_writes_of(kSoundProfile, "audio.replaygain_fallback");
    const auto answer =
        h.call("player_set_replaygain_options", R"({"preampDb":6,"fallbackDb":-3,"preventClipping":false})");
    EXPECT_FALSE(answer.ok);
    // rfind with position 0 matches at the start alone, so this tests the prefix; the database's
    // own words follow it.
    EXPECT_EQ(answer.json.rfind("\"database error: ", 0), 0U) << answer.json;
    EXPECT_NE(answer.json.find("refused"), std::string::npos) << answer.json;
    // The preamp row stays, as nothing rolls it back, and the clipping row was never reached.
    EXPECT_EQ(sound_rows(kSoundProfile), "audio.replaygain_preamp=6:string");
    // The stored preamp is 6 but the engine keeps its initial 0, and clipping prevention stays on
    // although the call asked for it off.
    EXPECT_EQ(shared().replaygain_preamp_db.load(), 0.0F);
    EXPECT_TRUE(shared().replaygain_prevent_clipping.load());
    EXPECT_EQ(events_named("player:loudness-changed"), 0U);
    // At least one, not exactly one, because the log capture is a shared instance that may hold
    // lines from elsewhere.
    EXPECT_GE(test::LogCapture::instance().count("profile setting not saved"), 1U);
}

// Pins the order inside a setter: the row is stored, then the command is sent, and the shared flag
// and the event follow only if the send worked.
TEST_F(SoundCommands, AClosedDecoderChannelFailsAfterTheStoreAndKeepsTheFlag) {
    activate(kSoundProfile);
    // The calls below fail at the send, which comes after their rows are written.
    close_decoder();
    const std::string closed = "\"audio error: audio command channel closed: sending on a disconnected channel\"";
    for (const char* command : {"player_set_normalize", "player_set_replaygain", "player_set_mono"}) {
        SCOPED_TRACE(command);
        h.take_events();
        EXPECT_TRUE(Fails(h.call(command, R"({"enabled":true})"), closed));
        EXPECT_EQ(events_named("player:loudness-changed"), 0U);
    }
    EXPECT_TRUE(Fails(h.call("player_set_balance", R"({"value":5})"), closed));
    // All four calls answered with an error, yet all four rows are there.
    EXPECT_EQ(sound_rows(kSoundProfile),
              "audio.balance=5:int audio.mono=true:bool audio.normalize=true:bool audio.replaygain=true:bool");
    // The flags were not set, so until the value is applied again the rows say true while the
    // engine says false.
    EXPECT_FALSE(shared().normalize.load());
    EXPECT_FALSE(shared().replaygain_enabled.load());
}

TEST_F(SoundCommands, TheDispatcherRefusesIllTypedArgumentsBeforeAnythingIsStored) {
    activate(kSoundProfile);
    // Each entry breaks one argument rule. 256.0 is not an integer though its value is whole, -1
    // is refused for taps though balance accepts negative numbers, and 3000000000 is beyond
    // 2147483647, the largest signed 32-bit integer. The number 1 does not pass as a bool, a
    // string does not pass as a number, null is no mode, and "{}" lacks a required argument.
    const char* const calls[][2] = {
        {"player_set_dsd_precision", R"({"taps":256.0})"},
        {"player_set_dsd_precision", R"({"taps":-1})"},
        {"player_set_balance", R"({"value":"5"})"},
        {"player_set_balance", R"({"value":3000000000})"},
        {"player_set_mono", R"({"enabled":1})"},
        {"player_set_replaygain_mode", R"({"mode":null})"},
        {"player_set_mono", R"({"enabled":true,"expectedProfileId":"4"})"},
        {"player_set_visualizer", "{}"},
    };
    for (const auto& [command, args] : calls) {
        SCOPED_TRACE(std::string(command) + " " + args);
        // Just the refusal is checked, not its wording.
        EXPECT_FALSE(h.call(command, args).ok);
    }
    // A too large balance must be refused here and not clamped to 100 as an in-range integer would
    // be, so not even a normalised row may appear.
    EXPECT_EQ(sound_rows(kSoundProfile), "");
    EXPECT_EQ(sent(), std::vector<std::string>{});
}

TEST_F(SoundCommands, GetVisualizerAnswersTheEngineFlag) {
    // With no profile active the answer can come only from the engine, whose flag starts as false.
    EXPECT_TRUE(Succeeds(h.call("player_get_visualizer"), "false"));
    EXPECT_TRUE(Succeeds(h.call("player_set_visualizer", R"({"enabled":true})"), "null"));
    EXPECT_TRUE(Succeeds(h.call("player_get_visualizer"), "true"));
}

// --- Audio settings snapshot -------------------------------------------------------

constexpr const char* kDefaultSnapshot =
    R"({"normalize":false,"mono":false,"balance":0,"stereo_width":100,"crossfade_ms":0,"replaygain":false,)"
    R"("replaygain_preamp_db":0.0,"replaygain_fallback_db":0.0,"replaygain_prevent_clipping":true,)"
    R"("replaygain_mode":"auto","gapless":true,"dsd_taps":256,"dsd_dop":false,"match_source_rate":false,)"
    R"("pause_on_device_loss":true,"keep_awake":true})";

// Without a profile and with an empty one the answer is the same: a missing crossfade row reads as
// 0 and a missing keep_awake row as true.
TEST_F(SoundCommands, SnapshotOfAFreshEngineAndProfileIsTheDefaults) {
    EXPECT_TRUE(Succeeds(h.call("player_get_audio_settings"), kDefaultSnapshot));
    activate(kSoundProfile);
    EXPECT_TRUE(Succeeds(h.call("player_get_audio_settings"), kDefaultSnapshot));
}

TEST_F(SoundCommands, SnapshotTakesEveryEngineFieldAndTheTwoRows) {
    activate(kSoundProfile);
    // Each value set here differs from its counterpart in kDefaultSnapshot, so a field that the
    // snapshot fails to read would show its default and break the comparison.
    auto& s = shared();
    s.normalize.store(true);
    s.mono.store(true);
    s.balance.store(-40);
    s.stereo_width.store(150);
    s.replaygain_enabled.store(true);
    // -6.5 and 2.25 have exact binary forms, so their text in the answer has no rounding digits.
    s.replaygain_preamp_db.store(-6.5F);
    s.replaygain_fallback_db.store(2.25F);
    s.replaygain_prevent_clipping.store(false);
    s.replaygain_mode.store(1);
    s.gapless.store(false);
    s.dsd_precision.store(1024);
    s.dsd_dop.store(true);
    s.match_source_rate.store(true);
    // This flag is a member of the engine itself, not of the shared playback state.
    engine->pause_on_device_loss.store(false);
    // The snapshot shows the engine, not the rows, for everything but these two.
    s.crossfade_ms.store(777);
    // The rows contradict the engine on purpose. Crossfade is 2500 in the row and 777 in the
    // engine, and the answer must say 2500; mono is false in the row and true in the engine, and
    // the answer must say true.
    put(kSoundProfile, "audio.crossfade_ms", "2500");
    put(kSoundProfile, "playback.keep_awake", "0");
    put(kSoundProfile, "audio.mono", "false");
    EXPECT_TRUE(Succeeds(
        h.call("player_get_audio_settings"),
        R"({"normalize":true,"mono":true,"balance":-40,"stereo_width":150,"crossfade_ms":2500,"replaygain":true,)"
        R"("replaygain_preamp_db":-6.5,"replaygain_fallback_db":2.25,"replaygain_prevent_clipping":false,)"
        R"("replaygain_mode":"track","gapless":false,"dsd_taps":1024,"dsd_dop":true,"match_source_rate":true,)"
        R"("pause_on_device_loss":false,"keep_awake":false})"));
}

// One stored row (or engine mode code) and the one field of the answer it decides.
struct SnapshotCase {
    const char* key;  // a row to store, or "" for the engine's ReplayGain mode code
    const char* stored;
    // The closing comma or brace is part of the text, so that "crossfade_ms":2500 could not match
    // a longer number such as 25000. keep_awake is the last field and therefore ends in a brace.
    const char* field;  // the answer's text from this field's key to the next comma
};

TEST_F(SoundCommands, SnapshotReadsEachRowAndModeCodeByItsOwnRule) {
    // A crossfade row counts only if its whole text is an integer, with an optional sign; a
    // fraction, a leading space, letters or a number too large for 64 bits all read as 0. A
    // negative value is passed on unclamped. keep_awake is off for exactly "0" and "false", and
    // other text, even "FALSE", leaves it on. A mode code outside 0 to 2, such as 7, reads as
    // auto.
    const SnapshotCase cases[] = {
        {"audio.crossfade_ms", "2500", R"("crossfade_ms":2500,)"},
        {"audio.crossfade_ms", "+2500", R"("crossfade_ms":2500,)"},
        {"audio.crossfade_ms", "-40", R"("crossfade_ms":-40,)"},
        {"audio.crossfade_ms", "2.5", R"("crossfade_ms":0,)"},
        {"audio.crossfade_ms", " 2500", R"("crossfade_ms":0,)"},
        {"audio.crossfade_ms", "", R"("crossfade_ms":0,)"},
        {"audio.crossfade_ms", "abc", R"("crossfade_ms":0,)"},
        {"audio.crossfade_ms", "99999999999999999999", R"("crossfade_ms":0,)"},
        {"playback.keep_awake", "0", R"("keep_awake":false})"},
        {"playback.keep_awake", "false", R"("keep_awake":false})"},
        {"playback.keep_awake", "no", R"("keep_awake":true})"},
        {"playback.keep_awake", "FALSE", R"("keep_awake":true})"},
        {"playback.keep_awake", "1", R"("keep_awake":true})"},
        {"", "0", R"("replaygain_mode":"auto",)"},
        {"", "1", R"("replaygain_mode":"track",)"},
        {"", "2", R"("replaygain_mode":"album",)"},
        {"", "7", R"("replaygain_mode":"auto",)"},
    };
    activate(kSoundProfile);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = '" + c.stored + "'");
        // Removes both rows so that a case never sees the value stored by the one before it.
        sql(kSoundProfile, "DELETE FROM profile_setting WHERE key IN ('audio.crossfade_ms', 'playback.keep_awake')");
        // A case without a key stores no row; its text is turned into a number and set as the
        // engine's mode code.
        if (*c.key != 0) put(kSoundProfile, c.key, c.stored);
        else shared().replaygain_mode.store(static_cast<std::uint8_t>(std::stoi(c.stored)));
        const auto answer = h.call("player_get_audio_settings");
        ASSERT_TRUE(answer.ok) << answer.json;
        // Looks for the one field, so a case does not depend on the rest of the answer.
        EXPECT_NE(answer.json.find(c.field), std::string::npos) << answer.json;
    }
}

TEST_F(SoundCommands, SnapshotReadsTheCrossfadeOfTheActiveProfileOnly) {
    // The row is read from the profile while the engine keeps its own value.
    activate(kSoundProfile);
    // Given in seconds and stored in milliseconds: 3 becomes the 3000 expected at the end.
    EXPECT_TRUE(Succeeds(h.call("player_set_crossfade", R"({"seconds":3})"), "null"));
    deactivate();
    // With no active profile the crossfade is 0 again, although the setter has already run.
    EXPECT_TRUE(Succeeds(h.call("player_get_audio_settings"), kDefaultSnapshot));
    // The fixture reuses the pool of this id, so the row written before deactivate() is found
    // again.
    activate(kSoundProfile);
    const auto answer = h.call("player_get_audio_settings");
    EXPECT_NE(answer.json.find(R"("crossfade_ms":3000,)"), std::string::npos) << answer.json;
}

}  // namespace
}  // namespace larkspin
