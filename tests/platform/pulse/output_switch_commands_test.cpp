// The output-switching commands against a private sound server, through the engine
// as start-up builds it: the stored choice opened at start, the switches stored in
// the active profile, and start-up without any server.
#include <gtest/gtest.h>

#include "app/audio/engine_output.hpp"
#include "core/base/clock.hpp"
#include "app/startup/engine_start.hpp"
#include "app/commands/harness.hpp"
#include "app/commands/player/player_commands.hpp"
#include "app/state/app_state.hpp"
#include "app/state/app_state_init.hpp"
#include "app/state/state_fixture.hpp"
#include "core/audio/engine/engine.hpp"
#include "output_switch_rig.hpp"
#include "pulse_daemon.hpp"
#include "support/first_start.hpp"

namespace larkspin {
namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

// Runs the real start-up on a fresh data root and keeps the objects the tests look at. The order
// matters: the profile is seeded before the state is built, and the rows are stored before the
// engine starts, because the start reads them.
struct StartedEngine {
    // The destructor closes the shared output, so a copy going away would close it under the other
    // one.
    StartedEngine(const StartedEngine&) = delete;
    explicit StartedEngine(const Rows& rows = {})
    {
        commands::register_player_output_commands(h.table);
        if (auto seeded = test::seed_data_root(root.paths.data_root(), test::FirstStart::ActiveProfile); !seeded)
            ADD_FAILURE() << seeded.error();
        auto built = state::app_state_init(root.paths);
        // ASSERT macros return from the function and cannot be used in a constructor. Nothing
        // below works without a state, so this failure is thrown and ends the test.
        if (!built)
            throw std::runtime_error(built.error().to_string());
        state = *built;
        // Keys and values go into the statement as they stand, so they must not contain a single
        // quote. Each row is typed 'string', even for the exclusive keys, which the command itself
        // stores as 'bool'.
        for (const auto& [key, value] : rows)
            test::run_sql(**state->profile_pool(), "INSERT INTO profile_setting (key, value, value_type, updated_at) "
                                                   "VALUES ('" + key + "', '" + value + "', 'string', 1)");
        h.app->state->manage(state);
        engine = startup::start_engine(*h.app, state);
        // Both are looked up only after the start, which puts them into the app state.
        slot = h.app->state->try_get<output::OutputSwitch>();
        out = h.app->state->try_get<audio::EngineOutput>();
    }

    // Closes the output before any member is destroyed. In the tests that run a daemon it is
    // declared first, so the server is still there at this point.
    ~StartedEngine()
    {
        if (out)
            out->close();
    }

    // "value|value_type" of a profile setting, none without a row.
    std::optional<std::string> row(const std::string& key)
    {
        // A stored empty value reads as "|string", which keeps it apart from a missing row.
        return test::text_of(**state->profile_pool(),
                             "SELECT value || '|' || value_type FROM profile_setting WHERE key = '" + key + "'");
    }

    // Counts the announcements since the events were last taken. Events of other kinds are taken
    // along and lost, so a test cannot look for them afterwards.
    int mode_announcements()
    {
        int n = 0;
        for (const auto& e : h.take_events())
            n += e.name == "player:audio-mode-changed" ? 1 : 0;
        return n;
    }

    // Declared first and so destroyed last: the data directory outlives the state whose databases
    // lie in it.
    test::DataRoot root;
    test::CommandHarness h;
    std::shared_ptr<AppState> state;
    std::shared_ptr<audio::AudioEngine> engine;
    std::shared_ptr<output::OutputSwitch> slot;
    std::shared_ptr<audio::EngineOutput> out;
};

TEST(OutputSwitchCommands, StartOpensTheStoredDeviceAndTheSwitchesAreStored)
{
    test::PulseDaemon daemon({{"alpha", "Alpha"}, {"beta", "Beta"}});
    // The daemon's default is Alpha, so an opened Beta shows that the stored row was followed and
    // not the default.
    StartedEngine s(Rows{{"audio.output_device", "Beta"}});
    ASSERT_TRUE(s.slot);
    ASSERT_TRUE(s.slot->has_output());
    EXPECT_EQ(s.slot->output_identity().opened, "Beta");
    EXPECT_EQ(s.slot->pinned_device(), "Beta");
    EXPECT_EQ(s.mode_announcements(), 0);  // the start announces no mode

    auto a = s.h.call("player_set_output_device", R"({"deviceId":"Alpha"})");
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(a.json, "null");
    EXPECT_EQ(s.slot->output_identity().opened, "Alpha");
    EXPECT_EQ(s.row("audio.output_device"), "Alpha|string");
    EXPECT_EQ(s.mode_announcements(), 1);

    // Null follows the system default and stores the empty text.
    a = s.h.call("player_set_output_device", R"({"deviceId":null})");
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(s.slot->output_identity().requested, std::nullopt);
    EXPECT_EQ(s.row("audio.output_device"), "|string");

    // The engine and its output slot share one exclusive switch: the command sets
    // it for both, stores "1", and the refused exclusive open falls back to shared.
    a = s.h.call("player_set_exclusive_output", R"({"enabled":true})");
    EXPECT_EQ(s.row("audio.exclusive_output"), "1|bool");
    EXPECT_TRUE(s.engine->exclusive_requested.load());
    EXPECT_TRUE(s.slot->exclusive_requested.load());
    // The command may answer either way here. Only a success promises an output, and that output
    // is a shared one: exclusive stays requested but is not engaged.
    if (a.ok) {
        EXPECT_TRUE(s.slot->has_output());
        EXPECT_FALSE(s.engine->exclusive_engaged.load());
    }
    a = s.h.call("player_set_exclusive_output", R"({"enabled":false})");
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(s.row("audio.exclusive_output"), "0|bool");
    EXPECT_FALSE(s.slot->exclusive_requested.load());

    // Drops what the exclusive switches announced, so the single announcement counted below
    // belongs to the reopen.
    s.h.take_events();
    a = s.h.call("player_reopen_output_device");
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_TRUE(s.slot->has_output());
    EXPECT_EQ(s.mode_announcements(), 1);
}

TEST(OutputSwitchCommands, TheRunningDecoderTakesEveryNewProducer)
{
    test::PulseDaemon daemon({{"alpha", "Alpha"}});
    StartedEngine s;
    ASSERT_TRUE(s.slot->has_output());
    // The decoder took the first output's producer at start; later ones go over the channel.
    EXPECT_TRUE(s.engine->decoder_running());
    // A producer still held here would be one that no decoder had picked up.
    EXPECT_FALSE(s.engine->take_held_producer().has_value());
    ASSERT_TRUE(s.h.call("player_reopen_output_device").ok);
    // The reopen makes a new output with a producer of its own. Finding none held shows that it
    // was not set aside to wait for another decoder start.
    EXPECT_FALSE(s.engine->take_held_producer().has_value());
}

TEST(OutputSwitchCommands, WithoutASoundServerStartCarriesOnAndSwitchesFailWithoutStoring)
{
    ::setenv("PULSE_SERVER", "unix:/nonexistent/larkspin-test-socket", 1);
    StartedEngine s;
    ASSERT_TRUE(s.engine);
    ASSERT_TRUE(s.slot);
    // Start-up without a server still builds the engine and the slot; the slot is merely empty,
    // and later switches go through it.
    EXPECT_FALSE(s.slot->has_output());

    auto a = s.h.call("player_set_output_device", R"({"deviceId":"Alpha"})");
    EXPECT_FALSE(a.ok);
    EXPECT_NE(a.json.find("audio error: "), std::string::npos) << a.json;
    // The device choice is stored only once the device has opened, so the failed switch leaves no
    // row. The exclusive choice below goes the other way round.
    EXPECT_EQ(s.row("audio.output_device"), std::nullopt);

    a = s.h.call("player_reopen_output_device");
    EXPECT_FALSE(a.ok);
    EXPECT_NE(a.json.find("audio error: "), std::string::npos) << a.json;

    // The row is written before the engine is asked, and stays when it fails.
    a = s.h.call("player_set_exclusive_output", R"({"enabled":true})");
    EXPECT_EQ(s.row("audio.exclusive_output"), "1|bool");
}

// The stored switch is stamped by the program's clock, so a replaced clock shows.
TEST(OutputSwitchCommands, TheStoredSwitchIsStampedByTheProgramClock)
{
    ::setenv("PULSE_SERVER", "unix:/nonexistent/larkspin-test-socket", 1);
    StartedEngine s;
    // Set after the start, so start-up runs on the ordinary clock and only the two commands are
    // stamped from here.
    clock::ScopedTestClock clock(1'700'000'000'123);
    s.h.call("player_set_exclusive_output", R"({"enabled":true})");
    // The second command updates the same row at 1700000000123 + 5000 = 1700000005123. Its answer
    // is not checked, since the row is written even when no output can be opened.
    clock.advance(5'000);
    s.h.call("player_set_exclusive_output", R"({"enabled":false})");
    EXPECT_EQ(test::text_of(**s.state->profile_pool(),
                            "SELECT value || '|' || updated_at FROM profile_setting WHERE key = 'audio.exclusive_output'"),
              "0|1700000005123");
}

TEST(OutputSwitchCommands, TheStoredExclusiveChoiceReadsTheOlderKeyOnlyWhenTheNewOneIsMissing)
{
    ::setenv("PULSE_SERVER", "unix:/nonexistent/larkspin-test-socket", 1);
    struct Case {
        Rows rows;
        bool exclusive;
    };
    // "true" and "1" read as on, "yes" as off. In the third case both keys are present and the
    // newer one's "false" wins over the older one's "true".
    const std::vector<Case> cases{
        {{}, false},
        {{{"audio.wasapi_exclusive", "true"}}, true},
        {{{"audio.wasapi_exclusive", "true"}, {"audio.exclusive_output", "false"}}, false},
        {{{"audio.exclusive_output", "1"}}, true},
        {{{"audio.exclusive_output", "yes"}}, false},
        {{{"audio.output_device", ""}}, false},
    };
    for (const auto& c : cases) {
        // Each case starts on its own data root, so no row is carried over from the case before.
        StartedEngine s(c.rows);
        EXPECT_EQ(s.engine->exclusive_requested.load(), c.exclusive) << c.rows.size();
        // This matters for the last case: a stored empty device name means no pin, not a device
        // with an empty name.
        EXPECT_EQ(s.slot->pinned_device(), std::nullopt);
    }
}

}  // namespace
}  // namespace larkspin
