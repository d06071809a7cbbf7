// The output options and the exclusive-output readers through their table
// entries: the rows the options store (and the type a conflict keeps), the
// refusals that store nothing, the engine flags that follow only while the
// profile written to is active, and the refusal words of the output's mark.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "app/commands/player/player_commands.hpp"
#include "core/base/clock.hpp"
#include "player_sound_fixture.hpp"

namespace larkspin::test {
namespace {

// Calls the output commands by name with JSON arguments and compares the answer text, the
// profile's stored row and the engine's atomics. The two options share one table of cases, which
// two of the tests loop over; the exclusive-output test sets the engine's fields directly and
// reads them back through the commands. An option is stored only with a profile active, so the
// tests activate one first. The id 6 is also written out in the JSON arguments and in the expected
// Some(6), so those texts must change with this constant.
constexpr std::int64_t kOptionProfile = 6;

class OutputOptionCommands : public PlayerSettingCommands {
protected:
    void SetUp() override {
        PlayerSettingCommands::SetUp();
        commands::register_output_option_commands(h.table);
        commands::register_exclusive_output_commands(h.table);
    }
};

struct OptionCase {
    const char* command;
    const char* key;
    const char* on_text;
    const char* off_text;
    // Returns a reference to the live atomic, so a test can reset it before a call and read it
    // after. One option's flag sits in the engine's state, the other on the engine itself.
    std::atomic<bool>& (*flag)(audio::AudioEngine&);
};

const OptionCase kOptions[] = {
    {"player_set_match_source_rate", "audio.match_source_rate", "true", "false",
     [](audio::AudioEngine& e) -> std::atomic<bool>& { return e.state().match_source_rate; }},
    {"player_set_pause_on_device_loss", "audio.pause_on_device_loss", "1", "0",
     [](audio::AudioEngine& e) -> std::atomic<bool>& { return e.pause_on_device_loss; }},
};

TEST_F(OutputOptionCommands, EachOptionStoresItsTextKeepsTheRowsTypeAndReachesTheEngine) {
    activate(kOptionProfile);
    for (const auto& c : kOptions) {
        SCOPED_TRACE(c.command);
        // The test clock makes the row's stamp exact: the first write ends in 000 and, after the
        // advance of 5, the second ends in 005, so an update renews the stamp.
        clock::ScopedTestClock at(1'700'000'000'000);
        auto& flag = c.flag(*engine);
        flag.store(false);
        EXPECT_TRUE(Succeeds(h.call(c.command, R"({"enabled":true})"), "null"));
        EXPECT_EQ(row(kOptionProfile, c.key), (StoredSetting{c.on_text, "bool", 1'700'000'000'000}));
        EXPECT_TRUE(flag.load());
        put(kOptionProfile, c.key, "1");  // an older row typed "string"
        at.advance(5);
        EXPECT_TRUE(Succeeds(h.call(c.command, R"({"enabled":false,"expectedProfileId":6})"), "null"));
        EXPECT_EQ(row(kOptionProfile, c.key), (StoredSetting{c.off_text, "string", 1'700'000'000'005}));
        EXPECT_FALSE(flag.load());
    }
}

TEST_F(OutputOptionCommands, WithoutTheExpectedProfileNothingIsStoredOrApplied) {
    for (const auto& c : kOptions) {
        SCOPED_TRACE(c.command);
        auto& flag = c.flag(*engine);
        flag.store(false);
        // The pass before leaves profile 6 active, so it is closed again ahead of the two cases
        // without a profile.
        deactivate();
        EXPECT_TRUE(Fails(h.call(c.command, R"({"enabled":true})"), "\"no profile is currently active\""));
        EXPECT_TRUE(Fails(h.call(c.command, R"({"enabled":true,"expectedProfileId":3})"),
                          "\"active profile changed (expected id=3, active id=None)\""));
        activate(kOptionProfile);
        EXPECT_TRUE(Fails(h.call(c.command, R"({"enabled":true,"expectedProfileId":3})"),
                          "\"active profile changed (expected id=3, active id=Some(6))\""));
        EXPECT_EQ(row(kOptionProfile, c.key), std::nullopt);
        EXPECT_FALSE(flag.load());
    }
    // Profile 6 is still active from the last pass, so this call gets past the profile checks and
    // fails at the write itself; the flag must then stay off.
    refuse_writes_of(kOptionProfile, "audio.match_source_rate");
    const auto refused = h.call("player_set_match_source_rate", R"({"enabled":true})");
    EXPECT_FALSE(refused.ok);
    // Only the start is compared, because the rest is the database's own message.
    EXPECT_EQ(refused.json.rfind("\"database error: ", 0), 0U) << refused.json;
    EXPECT_FALSE(shared().match_source_rate.load());
}

TEST_F(OutputOptionCommands, ExclusiveOutputAnswersTheEngagedFlagAndTheRefusalOfTheMark) {
    engine->exclusive_requested.store(true);
    engine->exclusive_engaged.store(false);
    struct MarkCase {
        std::uint8_t mark;
        const char* refusal;
    };
    // Marks 1 to 4 have a word; 0 and the values past 4, tried with 5 and the largest byte 255,
    // answer null.
    for (const auto& m : {MarkCase{0, "null"}, MarkCase{1, "\"busy\""}, MarkCase{2, "\"not-allowed\""},
                          MarkCase{3, "\"format\""}, MarkCase{4, "\"unknown\""}, MarkCase{5, "null"},
                          MarkCase{255, "null"}}) {
        shared().exclusive_fallback.store(m.mark);
        EXPECT_TRUE(Succeeds(h.call("player_get_exclusive_output_state"),
                             std::string(R"({"requested":true,"engaged":false,"refusal":)") + m.refusal + "}"))
            << int(m.mark);
    }
    // Wanted but refused: the answer is the flag, not the wish.
    EXPECT_TRUE(Succeeds(h.call("player_get_exclusive_output"), "false"));
    engine->exclusive_engaged.store(true);
    shared().exclusive_fallback.store(0);
    EXPECT_TRUE(Succeeds(h.call("player_get_exclusive_output"), "true"));
    // The two flags are reported independently: an output can still be engaged after the request
    // is gone.
    engine->exclusive_requested.store(false);
    EXPECT_TRUE(Succeeds(h.call("player_get_exclusive_output_state"),
                         R"({"requested":false,"engaged":true,"refusal":null})"));
}

}  // namespace
}  // namespace larkspin::test
