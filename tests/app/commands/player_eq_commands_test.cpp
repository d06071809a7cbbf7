// The equaliser commands through their command table entries: what the engine's
// block holds, what the active profile stores and what "player:eq" reports.
#include "app/commands/player/player_commands.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/player/eq_persist.hpp"
#include "player_engine_fixture.hpp"

namespace larkspin::commands {
namespace {

// Runs the equaliser commands and checks their effect in three places: the engine's block of
// atomics, which holds gains in tenths of a decibel, the profile rows audio.eq_bands and
// audio.eq_enabled, and the JSON of the event named here. Tests prepare the block directly through
// the fixture's helpers, so that what is stored or emitted afterwards comes from the command
// alone. Reading the changed flag clears it and reading the events drains them, so each check sees
// what happened since the last such read. A failed save is provoked by a database trigger and must
// bring the block back to its earlier state.
constexpr const char* kEqEvent = "player:eq";

struct PlayerEqCommands : test::PlayerEngineFixture {
    void SetUp() override {
        PlayerEngineFixture::SetUp();
        register_player_eq_commands(h.table);
    }

    // Gains are whole tenths of a decibel, so 35 means 3.5 dB. The six atomics are loaded one
    // after another, which gives a consistent set only while nothing else writes them.
    std::array<std::int16_t, 6> bands() {
        std::array<std::int16_t, 6> out{};
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = engine->state().eq.eq_bands[i].load();
        return out;
    }
    // Leaves the changed flag as it is, so a flag found raised later was raised by the command
    // under test. An empty list sets all six gains to zero.
    void set_bands(const std::array<std::int16_t, 6>& tenths) {
        for (std::size_t i = 0; i < tenths.size(); ++i) engine->state().eq.eq_bands[i].store(tenths[i]);
    }
    bool enabled() { return engine->state().eq.eq_enabled.load() != 0; }
    // Reads and clears in one step: a second call answers false until something raises the flag
    // again.
    bool take_changed() { return engine->state().eq.eq_changed.exchange(0) != 0; }

    // The start of an EqState answer or event up to the presets.
    static std::string eq_head(bool on, const std::string& bands_db) {
        // Stops at the opening bracket of the preset list, so callers compare it as a prefix. The
        // frequencies and the maximum gain are literals here, and a change to either fails every
        // test that uses this head.
        return std::string("{\"enabled\":") + (on ? "true" : "false") + ",\"bands_db\":" + bands_db +
               ",\"band_freqs\":[60.0,150.0,400.0,1000.0,2400.0,15000.0],\"max_gain_db\":12.0,\"presets\":[";
    }
    static bool starts_with(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }
};

// Names, kinds and parameter names are the contract with the interface.
TEST_F(PlayerEqCommands, RegisteredWithTheirKindsAndParameters) {
    using dispatch::CommandKind;
    // The parameter lists are compared in order as well as by name. The calls in these tests pass
    // only presetKey, index, gainDb and enabled as JSON; app, state and engine are supplied on the
    // program's side.
    const std::pair<const char*, std::vector<std::string>> wants[] = {
        {"player_get_eq", {"engine"}},
        {"player_set_eq_preset", {"app", "state", "engine", "presetKey"}},
        {"player_set_eq_band", {"app", "state", "engine", "index", "gainDb"}},
        {"player_set_eq_enabled", {"app", "state", "engine", "enabled"}},
    };
    for (const auto& [name, params] : wants) {
        const auto* entry = h.table.find(name);
        // Has to stop the test on a missing entry, because the next lines dereference it.
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry->kind, CommandKind::Async) << name;
        EXPECT_EQ(entry->params, params) << name;
    }
}

TEST_F(PlayerEqCommands, GetReportsTheLiveBlockAndEveryPreset) {
    set_bands({35, 0, -20, 0, 0, 120});
    engine->state().eq.eq_enabled.store(1);
    const auto a = h.call("player_get_eq");
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_TRUE(starts_with(a.json, eq_head(true, "[3.5,0.0,-2.0,0.0,0.0,12.0]"))) << a.json;
    // Pins the start of the list: flat comes first and acoustic directly after it.
    EXPECT_NE(a.json.find("\"presets\":[{\"key\":\"flat\",\"gains\":[0.0,0.0,0.0,0.0,0.0,0.0]},"
                          "{\"key\":\"acoustic\",\"gains\":[5.0,4.5,3.5,1.0,1.5,3.0]}"),
              std::string::npos)
        << a.json;
    // The closing brackets belong to the match: they end the list and the whole answer, so this
    // preset must be the last one.
    EXPECT_NE(a.json.find("{\"key\":\"treble_booster\",\"gains\":[0.0,0.0,0.0,3.0,5.0,6.0]}]}"), std::string::npos);
    std::size_t presets = 0;
    // Counts the presets by their key fields; searching on from one past the last hit keeps the
    // loop from finding the same one again.
    for (auto at = a.json.find("\"key\":"); at != std::string::npos; at = a.json.find("\"key\":", at + 1)) ++presets;
    EXPECT_EQ(presets, 20U);
    // The getter reads the block only: nothing stored, nothing emitted.
    EXPECT_FALSE(setting("audio.eq_bands"));
    EXPECT_TRUE(payloads_of(kEqEvent).empty());
}

TEST_F(PlayerEqCommands, BandGainIsClampedRoundedStoredAndReported) {
    struct Case {
        std::uint64_t index;
        // Kept as JSON text so that a case can hold a number no float can, such as 1e39.
        const char* gain;
        std::int16_t tenths;
        const char* stored;
    };
    // Gains are limited to 12 dB either way and rounded to tenths, with halves going away from
    // zero: 2.25 is 22.5 tenths and becomes 23, -2.25 becomes -23, 4.26 becomes 43, and 20 ends as
    // 120.
    const Case cases[] = {
        {2, "4.26", 43, "[0.0,0.0,4.3,0.0,0.0,0.0]"},   {0, "2.25", 23, "[2.3,0.0,0.0,0.0,0.0,0.0]"},
        {0, "-2.25", -23, "[-2.3,0.0,0.0,0.0,0.0,0.0]"}, {5, "20", 120, "[0.0,0.0,0.0,0.0,0.0,12.0]"},
        {5, "-12.05", -120, "[0.0,0.0,0.0,0.0,0.0,-12.0]"}, {1, "-30", -120, "[0.0,-12.0,0.0,0.0,0.0,0.0]"},
        {3, "12.04", 120, "[0.0,0.0,0.0,12.0,0.0,0.0]"},
        // Past the float range: an infinity, clamped like any other gain.
        {4, "1e39", 120, "[0.0,0.0,0.0,0.0,12.0,0.0]"}, {4, "-1e39", -120, "[0.0,0.0,0.0,0.0,-12.0,0.0]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gain);
        // Without this reset the band set by the case before would still be in the block and would
        // show up in the stored text, which always lists all six gains.
        set_bands({});
        take_changed();
        EXPECT_TRUE(test::Succeeds(
            h.call("player_set_eq_band", "{\"index\":" + std::to_string(c.index) + ",\"gainDb\":" + c.gain + "}"),
            "null"));
        EXPECT_EQ(bands()[c.index], c.tenths);
        EXPECT_TRUE(take_changed());
        // The stored text comes from the rounded tenths, not from the argument: 4.26 is saved as
        // 4.3. The part after the bar is the row's type.
        EXPECT_EQ(setting("audio.eq_bands"), std::string(c.stored) + "|json");
        // Setting a band also writes the row of the switch, with the value the engine holds.
        EXPECT_EQ(setting("audio.eq_enabled"), "false|bool");
        const auto events = payloads_of(kEqEvent);
        ASSERT_EQ(events.size(), 1U);
        EXPECT_TRUE(starts_with(events[0], eq_head(false, c.stored))) << events[0];
    }
}

TEST_F(PlayerEqCommands, BandIndexAboveFiveChangesNothingButStillSaves) {
    set_bands({10, 20, 30, 40, 50, 60});
    take_changed();
    // Index 5 is the last band, so 6 is the first one out of range. The command still succeeds,
    // and both rows and the event are made from the unchanged block.
    EXPECT_TRUE(test::Succeeds(h.call("player_set_eq_band", R"({"index":6,"gainDb":5})"), "null"));
    EXPECT_EQ(bands(), (std::array<std::int16_t, 6>{10, 20, 30, 40, 50, 60}));
    EXPECT_FALSE(take_changed());
    EXPECT_EQ(setting("audio.eq_bands"), "[1.0,2.0,3.0,4.0,5.0,6.0]|json");
    EXPECT_EQ(setting("audio.eq_enabled"), "false|bool");
    EXPECT_EQ(payloads_of(kEqEvent).size(), 1U);
}

TEST_F(PlayerEqCommands, PresetWritesItsGainsAndLeavesTheSwitchAlone) {
    EXPECT_TRUE(test::Succeeds(h.call("player_set_eq_preset", R"({"presetKey":"bass_booster"})"), "null"));
    EXPECT_EQ(bands(), (std::array<std::int16_t, 6>{60, 50, 30, 0, 0, 0}));
    EXPECT_FALSE(enabled());
    EXPECT_TRUE(take_changed());
    EXPECT_EQ(setting("audio.eq_bands"), "[6.0,5.0,3.0,0.0,0.0,0.0]|json");
    EXPECT_EQ(setting("audio.eq_enabled"), "false|bool");

    // Turned on behind the commands' back, so the next preset must save the live value of the
    // switch and not the false stored before.
    engine->state().eq.eq_enabled.store(1);
    EXPECT_TRUE(test::Succeeds(h.call("player_set_eq_preset", R"({"presetKey":"rock"})"), "null"));
    EXPECT_EQ(bands(), (std::array<std::int16_t, 6>{50, 40, 30, -10, 10, 50}));
    EXPECT_TRUE(enabled());
    EXPECT_EQ(setting("audio.eq_enabled"), "true|bool");
    // Two events because nothing has drained them since the first preset call.
    EXPECT_EQ(payloads_of(kEqEvent).size(), 2U);
}

TEST_F(PlayerEqCommands, UnknownPresetIsRefusedBeforeAnythingChanges) {
    set_bands({10, 0, 0, 0, 0, 0});
    take_changed();
    // Keys match exactly: another case, a trailing space and an empty key are all unknown, and the
    // refusal repeats the key as given.
    for (const char* key : {"Rock", "rock ", ""}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(test::Fails(h.call("player_set_eq_preset", std::string(R"({"presetKey":")") + key + "\"}"),
                                std::string("\"unknown EQ preset: ") + key + "\""));
    }
    EXPECT_EQ(bands()[0], 10);
    EXPECT_FALSE(take_changed());
    EXPECT_FALSE(setting("audio.eq_bands"));
    EXPECT_FALSE(setting("audio.eq_enabled"));
    EXPECT_TRUE(payloads_of(kEqEvent).empty());
}

TEST_F(PlayerEqCommands, EnabledSwitchKeepsTheBands) {
    set_bands({35, 0, 0, 0, 0, -15});
    EXPECT_TRUE(test::Succeeds(h.call("player_set_eq_enabled", R"({"enabled":true})"), "null"));
    EXPECT_TRUE(enabled());
    EXPECT_TRUE(test::Succeeds(h.call("player_set_eq_enabled", R"({"enabled":false})"), "null"));
    EXPECT_FALSE(enabled());
    EXPECT_EQ(setting("audio.eq_enabled"), "false|bool");
    // The switch commands save the bands too, although neither call touched them.
    EXPECT_EQ(setting("audio.eq_bands"), "[3.5,0.0,0.0,0.0,0.0,-1.5]|json");
    const auto a = h.call("player_get_eq");
    EXPECT_TRUE(starts_with(a.json, eq_head(false, "[3.5,0.0,0.0,0.0,0.0,-1.5]"))) << a.json;
}

TEST_F(PlayerEqCommands, WithoutAProfileTheChangeIsLiveButNotSaved) {
    close_profile();
    EXPECT_TRUE(test::Succeeds(h.call("player_set_eq_enabled", R"({"enabled":true})"), "null"));
    EXPECT_TRUE(enabled());
    const auto events = payloads_of(kEqEvent);
    ASSERT_EQ(events.size(), 1U);
    EXPECT_TRUE(starts_with(events[0], eq_head(true, "[0.0,0.0,0.0,0.0,0.0,0.0]")));
    // Has to come before the rows are read, since setting() records a test failure when no profile
    // is active. Reopening loads nothing into the engine, so the missing row shows that the change
    // was never saved.
    reopen_profile();
    EXPECT_FALSE(setting("audio.eq_enabled"));
}

TEST_F(PlayerEqCommands, FailedBandSaveRestoresTheBlockAndReportsIt) {
    set_bands({10, 20, 30, 40, 50, 60});
    refuse_writes_of("audio.eq_bands");
    // Band 2 would become -70 tenths; after the failed save it must be back at 30, and the single
    // event must carry the restored gains.
    const auto a = h.call("player_set_eq_band", R"({"index":2,"gainDb":-7})");
    ASSERT_FALSE(a.ok);
    EXPECT_NE(a.json.find("database error: "), std::string::npos) << a.json;
    EXPECT_NE(a.json.find("refused by test"), std::string::npos) << a.json;
    EXPECT_EQ(bands(), (std::array<std::int16_t, 6>{10, 20, 30, 40, 50, 60}));
    // The flag is up although the gains ended where they began, so whoever watches it takes up the
    // restored block.
    EXPECT_TRUE(take_changed());
    // The switch was saved before the bands failed and keeps the value just written.
    EXPECT_EQ(setting("audio.eq_enabled"), "false|bool");
    EXPECT_FALSE(setting("audio.eq_bands"));
    const auto events = payloads_of(kEqEvent);
    ASSERT_EQ(events.size(), 1U);
    EXPECT_TRUE(starts_with(events[0], eq_head(false, "[1.0,2.0,3.0,4.0,5.0,6.0]"))) << events[0];
}

TEST_F(PlayerEqCommands, FailedSwitchSaveRestoresTheSwitchAndSkipsTheBands) {
    refuse_writes_of("audio.eq_enabled");
    EXPECT_FALSE(h.call("player_set_eq_enabled", R"({"enabled":true})").ok);
    EXPECT_FALSE(enabled());
    // The missing row shows the order of the save: the switch is written first, and its failure
    // ends the save before the bands.
    EXPECT_FALSE(setting("audio.eq_bands"));
    const auto events = payloads_of(kEqEvent);
    ASSERT_EQ(events.size(), 1U);
    EXPECT_TRUE(starts_with(events[0], eq_head(false, "[0.0,0.0,0.0,0.0,0.0,0.0]")));
}

// The setters' common end, called directly: a save that works keeps the block and
// stores it; a failed save returns the block to the state it was handed (not to a
// fresh read of the block) and, given a handle, reports what plays.
TEST_F(PlayerEqCommands, PersistReturnsToTheStateItWasHandedOrKeepsTheChange) {
    player::EqSnapshot previous;
    // Differs from both sets of gains put in the block below, so a restore can only have come from
    // this snapshot. In tenths it reads -10, 0, 5, 0, 0, 20.
    previous.gains_db = {-1.0F, 0.0F, 0.5F, 0.0F, 0.0F, 2.0F};
    previous.enabled = false;

    set_bands({10, 20, 30, 40, 50, 60});
    engine->state().eq.eq_enabled.store(1);
    ASSERT_TRUE(eq::persist_eq(previous, nullptr, *state, *engine).has_value());
    EXPECT_EQ(bands(), (std::array<std::int16_t, 6>{10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(setting("audio.eq_enabled"), "true|bool");
    EXPECT_EQ(setting("audio.eq_bands"), "[1.0,2.0,3.0,4.0,5.0,6.0]|json");
    EXPECT_TRUE(payloads_of(kEqEvent).empty());  // no handle, no event

    refuse_writes_of("audio.eq_bands");
    set_bands({70, 80, 90, 100, 110, 120});
    EXPECT_FALSE(eq::persist_eq(previous, h.app.get(), *state, *engine));
    // Neither the 70 to 120 just set nor the 10 to 60 saved last: the block takes the snapshot,
    // and the switch goes off with it.
    EXPECT_EQ(bands(), (std::array<std::int16_t, 6>{-10, 0, 5, 0, 0, 20}));
    EXPECT_FALSE(enabled());
    EXPECT_TRUE(take_changed());
    const auto events = payloads_of(kEqEvent);
    ASSERT_EQ(events.size(), 1U);
    EXPECT_TRUE(starts_with(events[0], eq_head(false, "[-1.0,0.0,0.5,0.0,0.0,2.0]"))) << events[0];
}

TEST_F(PlayerEqCommands, MistypedArgumentsAreRefusedBeforeTheBody) {
    // One case for each way an argument can be wrong: a negative index, a gain sent as text, a
    // missing index, a number in place of a boolean and a null key.
    for (const auto& [name, args] : std::initializer_list<std::pair<const char*, const char*>>{
             {"player_set_eq_band", R"({"index":-1,"gainDb":3})"},
             {"player_set_eq_band", R"({"index":1,"gainDb":"3"})"},
             {"player_set_eq_band", R"({"gainDb":3})"},
             {"player_set_eq_enabled", R"({"enabled":1})"},
             {"player_set_eq_preset", R"({"presetKey":null})"}}) {
        SCOPED_TRACE(args);
        EXPECT_FALSE(h.call(name, args).ok);
    }
    // All zero, as in a new engine, so no refused call reached the block.
    EXPECT_EQ(bands(), (std::array<std::int16_t, 6>{}));
    EXPECT_FALSE(setting("audio.eq_enabled"));
    EXPECT_TRUE(payloads_of(kEqEvent).empty());
}

}  // namespace
}  // namespace larkspin::commands
