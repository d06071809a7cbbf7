// The transport commands through their command table entries, on an engine over
// a real command channel: what reaches the decoder, what the engine's shared
// fields hold afterwards, and what the interface hears.
#include "app/commands/player/player_commands.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/player_actions/action_state.hpp"
#include "app/player_actions/collaborators.hpp"
#include "player_engine_fixture.hpp"

namespace larkspin::commands {
namespace {

using Cmd = audio::AudioCmd;
// The inner quotes are part of the answer, which is a JSON string.
constexpr const char* kTransportClosedChannel =
    "\"audio error: audio command channel closed: sending on a disconnected channel\"";

// SetUp gives each test a new ActionState and new Collaborators, so nothing done to them carries
// over. They are managed before the commands are registered and called. No decoder acts on the
// channel here, so a test that needs a certain player status or loop writes it to the engine's
// state itself.
struct PlayerTransportCommands : test::PlayerEngineFixture {
    void SetUp() override {
        PlayerEngineFixture::SetUp();
        h.app->state->manage(std::make_shared<player_actions::ActionState>());
        h.app->state->manage(std::make_shared<player_actions::Collaborators>(
            player_actions::with_queue_defaults(player_actions::Collaborators{})));
        register_player_transport_commands(h.table);
    }

    // The variant index of each command sent so far.
    std::vector<std::size_t> sent_kinds() {
        // sent() hands over what arrived since it was last called, so this list starts empty again
        // after every look.
        std::vector<std::size_t> out;
        for (const auto& cmd : sent()) out.push_back(cmd.value.index());
        return out;
    }
    // Gives the index sent_kinds() reports for a command type, so a test can name the type instead
    // of a number. T must be one of the variant's alternatives and default constructible. The
    // index says nothing of the contents; tests that care about those use as<T>().
    template <class T>
    static std::size_t kind() {
        return Cmd::Variant(T{}).index();
    }

    // 0 stands for a point that is not set. Writing the fields directly emits no event, so a test
    // can prepare a loop without disturbing what it checks.
    void set_loop(std::uint64_t a, std::uint64_t b) {
        engine->state().loop_a_ms.store(a);
        engine->state().loop_b_ms.store(b);
    }
    std::pair<std::uint64_t, std::uint64_t> loop() {
        return {engine->state().loop_a_ms.load(), engine->state().loop_b_ms.load()};
    }
    std::string stored_volume() {
        return test::text_of(*state->profile_pool()->pool,
                             "SELECT value FROM profile_setting WHERE key = 'player.volume'")
            .value_or("<none>");
    }
};

TEST_F(PlayerTransportCommands, RegisteredAsAsyncWithTheirParameters) {
    // Compared whole, order included. player_set_volume takes app but not engine, although it
    // changes the engine's volume too.
    const std::pair<const char*, std::vector<std::string>> wants[] = {
        {"player_pause", {"engine"}},
        {"player_resume", {"engine"}},
        {"player_stop", {"engine"}},
        {"player_seek", {"app", "engine", "ms"}},
        {"player_play_test_tone", {"engine"}},
        {"player_get_ab_loop", {"engine"}},
        {"player_set_ab_loop", {"app", "engine", "aMs", "bMs"}},
        {"player_clear_ab_loop", {"app", "engine"}},
        {"player_set_pause_after_track", {"engine", "enabled"}},
        {"player_set_volume", {"app", "value"}},
    };
    for (const auto& [name, params] : wants) {
        const auto* entry = h.table.find(name);
        // Ends the test here, because the lines below read through the pointer.
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry->kind, dispatch::CommandKind::Async) << name;
        EXPECT_EQ(entry->params, params) << name;
    }
}

// The status is not looked at first: pausing twice sends Pause twice.
TEST_F(PlayerTransportCommands, PauseResumeStopEachSendTheirCommandEveryTime) {
    struct Case {
        const char* name;
        std::size_t kind;
    };
    for (const auto& c : {Case{"player_pause", kind<Cmd::Pause>()}, Case{"player_resume", kind<Cmd::Resume>()},
                          Case{"player_stop", kind<Cmd::Stop>()}}) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(test::Succeeds(h.call(c.name), "null"));
        EXPECT_TRUE(test::Succeeds(h.call(c.name), "null"));
        // Both calls are made before the list is taken, so it must hold the same command twice.
        EXPECT_EQ(sent_kinds(), (std::vector<std::size_t>{c.kind, c.kind}));
    }
}

TEST_F(PlayerTransportCommands, SendsFailWithTheChannelErrorOnceTheDecoderIsGone) {
    // The channel is closed before the first call, so every send below fails.
    close_decoder();
    for (const char* name : {"player_pause", "player_resume", "player_stop", "player_play_test_tone"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(test::Fails(h.call(name), kTransportClosedChannel));
    }
    // Volume is sent before anything else is done with it. The failed send therefore leaves the
    // engine at its starting 1.0 and emits no event.
    EXPECT_TRUE(test::Fails(h.call("player_set_volume", R"({"value":0.5})"), kTransportClosedChannel));
    EXPECT_EQ(engine->state().volume.load(), 1.0F);  // nothing else happened
    EXPECT_TRUE(payloads_of("player:volume-changed").empty());
}

TEST_F(PlayerTransportCommands, SeekWhilePlayingSendsTheRequestedPositionUnchanged) {
    // No track is loaded, so the status is set by hand to make the command take its path for a
    // playing engine.
    engine->state().player_state.store(static_cast<std::uint8_t>(audio::PlayerState::Playing));
    EXPECT_TRUE(test::Succeeds(h.call("player_seek", R"({"ms":987654321})"), "null"));
    auto cmds = sent();
    ASSERT_EQ(cmds.size(), 1U);
    const auto* seek = cmds[0].as<Cmd::Seek>();
    ASSERT_NE(seek, nullptr);
    // This is more than eleven days, far past the end of any ordinary track: the command does not
    // limit the position itself.
    EXPECT_EQ(seek->position_ms, 987654321U);
}

TEST_F(PlayerTransportCommands, SeekRefusesAFractionOrANegativePositionBeforeItRuns) {
    // The position must be a whole number of zero or more, and it has no default: leaving it out
    // is refused as well.
    for (const char* args : {R"({"ms":1.5})", R"({"ms":-1})", R"({})"}) {
        SCOPED_TRACE(args);
        EXPECT_FALSE(h.call("player_seek", args).ok);
    }
    EXPECT_TRUE(sent().empty());
}

TEST_F(PlayerTransportCommands, TestToneStopsWhatPlaysFirstAndOnlyThen) {
    struct Case {
        audio::PlayerState status;
        std::vector<std::size_t> sent;
    };
    const auto stop = kind<Cmd::Stop>();
    const auto tone = kind<Cmd::PlayTestTone>();
    // Loading counts as playing here: a track on its way in is stopped just like one that is
    // heard. Ended needs no Stop, the same as Idle.
    for (const auto& c : {Case{audio::PlayerState::Idle, {tone}}, Case{audio::PlayerState::Ended, {tone}},
                          Case{audio::PlayerState::Playing, {stop, tone}},
                          Case{audio::PlayerState::Paused, {stop, tone}},
                          Case{audio::PlayerState::Loading, {stop, tone}}}) {
        SCOPED_TRACE(static_cast<int>(c.status));
        engine->state().player_state.store(static_cast<std::uint8_t>(c.status));
        EXPECT_TRUE(test::Succeeds(h.call("player_play_test_tone"), "null"));
        // The vectors are compared in order, so a tone sent ahead of the Stop, which would then
        // end the tone, fails the test.
        EXPECT_EQ(sent_kinds(), c.sent);
    }
}

// Only the given points change; neither given clears both. Nothing is checked:
// A after B is stored as asked (the decoder then does not loop), and 0 reads
// back as unset.
TEST_F(PlayerTransportCommands, SetAbLoopChangesOnlyTheGivenPoints) {
    struct Case {
        const char* args;
        std::uint64_t a_before, b_before;
        const char* answer;
        std::uint64_t a_after, b_after;
    };
    // Leaving a point out and giving 0 are different things. {"aMs":0} counts as given, so A is
    // unset and B keeps 9000, while {} gives neither and clears both. An explicit null is the same
    // as leaving the point out.
    for (const auto& c : {
             Case{R"({"aMs":5000})", 1000, 9000, R"({"a_ms":5000,"b_ms":9000})", 5000, 9000},
             Case{R"({"bMs":20000})", 1000, 9000, R"({"a_ms":1000,"b_ms":20000})", 1000, 20000},
             Case{R"({"bMs":20000})", 0, 0, R"({"a_ms":null,"b_ms":20000})", 0, 20000},
             Case{R"({"aMs":30000,"bMs":10000})", 0, 0, R"({"a_ms":30000,"b_ms":10000})", 30000, 10000},
             Case{R"({"aMs":0})", 1000, 9000, R"({"a_ms":null,"b_ms":9000})", 0, 9000},
             Case{R"({})", 1000, 9000, R"({"a_ms":null,"b_ms":null})", 0, 0},
             Case{R"({"aMs":null,"bMs":null})", 1000, 9000, R"({"a_ms":null,"b_ms":null})", 0, 0},
         }) {
        SCOPED_TRACE(c.args);
        set_loop(c.a_before, c.b_before);
        // Drops the event of the round before, so that the check below sees just the one from this
        // call.
        h.take_events();
        EXPECT_TRUE(test::Succeeds(h.call("player_set_ab_loop", c.args), c.answer));
        EXPECT_EQ(loop(), std::make_pair(c.a_after, c.b_after));
        EXPECT_EQ(payloads_of("player:ab-loop"), std::vector<std::string>{c.answer});
        // The decoder is sent no command about the loop; the points are only put into the engine's
        // shared state.
        EXPECT_TRUE(sent().empty());
    }
}

TEST_F(PlayerTransportCommands, ClearAndGetAbLoop) {
    set_loop(1500, 4000);
    EXPECT_TRUE(test::Succeeds(h.call("player_get_ab_loop"), R"({"a_ms":1500,"b_ms":4000})"));
    EXPECT_TRUE(payloads_of("player:ab-loop").empty());  // reading tells nobody
    EXPECT_TRUE(test::Succeeds(h.call("player_clear_ab_loop"), R"({"a_ms":null,"b_ms":null})"));
    EXPECT_EQ(loop(), std::make_pair(std::uint64_t{0}, std::uint64_t{0}));
    // The event carries the same JSON as the answer, so the interface can treat both alike.
    EXPECT_EQ(payloads_of("player:ab-loop"), std::vector<std::string>{R"({"a_ms":null,"b_ms":null})"});
    EXPECT_TRUE(test::Succeeds(h.call("player_get_ab_loop"), R"({"a_ms":null,"b_ms":null})"));
}

// Transport leaves the loop alone: only a new load or the loop commands change it.
TEST_F(PlayerTransportCommands, PauseSeekAndStopKeepTheLoop) {
    set_loop(2000, 8000);
    // The seek to 100 ms goes to a place before point A at 2000, and even that does not drop the
    // loop.
    for (const auto& [name, args] : {std::pair{"player_pause", "{}"}, {"player_seek", R"({"ms":100})"},
                                     {"player_resume", "{}"}, {"player_stop", "{}"}})
        EXPECT_TRUE(test::Succeeds(h.call(name, args), "null")) << name;
    EXPECT_EQ(loop(), std::make_pair(std::uint64_t{2000}, std::uint64_t{8000}));
}

TEST_F(PlayerTransportCommands, PauseAfterTrackArmsAndDisarmsTheOneShotFlag) {
    auto& flag = engine->state().pause_after_track;
    EXPECT_TRUE(test::Succeeds(h.call("player_set_pause_after_track", R"({"enabled":true})"), "null"));
    EXPECT_TRUE(flag.load());
    // A skip does not consume it: only the end of a track does, by a swap.
    EXPECT_TRUE(test::Succeeds(h.call("player_stop"), "null"));
    EXPECT_TRUE(flag.load());
    // exchange reads the old value and clears the flag in one step, so one arming can pause
    // playback only once.
    EXPECT_TRUE(flag.exchange(false));  // the end of the track takes it
    EXPECT_FALSE(flag.load());          // and the next end moves on
    EXPECT_TRUE(test::Succeeds(h.call("player_set_pause_after_track", R"({"enabled":true})"), "null"));
    EXPECT_TRUE(test::Succeeds(h.call("player_set_pause_after_track", R"({"enabled":false})"), "null"));
    EXPECT_FALSE(flag.load());
    // The number 1 is not taken for true; the argument has to be a JSON boolean.
    EXPECT_FALSE(h.call("player_set_pause_after_track", R"({"enabled":1})").ok);
    // Stop is the only command of the whole test: arming and disarming work through the shared
    // flag alone.
    EXPECT_TRUE(sent_kinds() == std::vector<std::size_t>{kind<Cmd::Stop>()});
}

// The value goes to the decoder as given; the engine, the event and the stored
// whole percentage get it clamped, the percentage rounded half away from zero.
TEST_F(PlayerTransportCommands, VolumeIsSentAsGivenAndKeptClamped) {
    struct Case {
        const char* value;
        float sent_value;
        float engine_value;
        const char* event;
        const char* stored;
    };
    // Traced: 1.7 is sent as 1.7 but kept as 1.0 and stored as 100. 0.125 is within range and so
    // the same everywhere, but as a percentage it is 12.5, which is stored as 13.
    for (const auto& c : {Case{"1.7", 1.7F, 1.0F, "1.0", "100"}, Case{"-0.2", -0.2F, 0.0F, "0.0", "0"},
                          Case{"0.125", 0.125F, 0.125F, "0.125", "13"}, Case{"0.5", 0.5F, 0.5F, "0.5", "50"},
                          // Past the float range: sent as the infinity it is as a float.
                          Case{"1e39", std::numeric_limits<float>::infinity(), 1.0F, "1.0", "100"}}) {
        SCOPED_TRACE(c.value);
        // Clears the events of the earlier round, since exactly one is expected for each call.
        h.take_events();
        EXPECT_TRUE(test::Succeeds(h.call("player_set_volume", std::string(R"({"value":)") + c.value + "}"), "null"));
        auto cmds = sent();
        ASSERT_EQ(cmds.size(), 1U);
        const auto* volume = cmds[0].as<Cmd::SetVolume>();
        ASSERT_NE(volume, nullptr);
        EXPECT_EQ(volume->volume, c.sent_value);
        EXPECT_EQ(engine->state().volume.load(), c.engine_value);
        // The payload is the bare number, written with its fraction even when whole.
        EXPECT_EQ(payloads_of("player:volume-changed"), std::vector<std::string>{c.event});
        EXPECT_EQ(stored_volume(), c.stored);
    }
}

TEST_F(PlayerTransportCommands, VolumeWithoutAProfileOrARowStoresNothing) {
    // The profile comes with this row, and the command only updates it. Once the row is gone, a
    // volume change has nothing to write to and still succeeds.
    test::run_sql(*state->profile_pool()->pool, "DELETE FROM profile_setting WHERE key = 'player.volume'");
    EXPECT_TRUE(test::Succeeds(h.call("player_set_volume", R"({"value":0.3})"), "null"));
    EXPECT_EQ(stored_volume(), "<none>");  // no row is made
    close_profile();
    EXPECT_TRUE(test::Succeeds(h.call("player_set_volume", R"({"value":0.4})"), "null"));
    // Without a profile, storing is skipped but the engine still takes the new volume.
    EXPECT_EQ(engine->state().volume.load(), 0.4F);
}

}  // namespace
}  // namespace larkspin::commands
