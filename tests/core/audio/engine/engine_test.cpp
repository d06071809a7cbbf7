// The engine handle: what goes on the channel and what changes with it, the
// output-mode notices, and the decoder wait at exit.
#include "app/audio/sources/library_load.hpp"
#include "core/audio/engine/engine.hpp"

#include <gtest/gtest.h>

#include <thread>

#include <atomic>
#include <string>
#include <vector>

#include "support/wait.hpp"

namespace larkspin::audio {
namespace {

using namespace std::chrono_literals;

// Collects the hook calls in the order they arrive, so tests can compare whole sequences. One
// entry per call in paused_changes makes a needless repeat visible.
struct Recorded {
    std::vector<std::pair<std::string, std::string>> events;
    int source_ends = 0;
    int exit_ends = 0;  // of those, the exit's
    std::vector<bool> paused_changes;
    std::vector<output::PausedResumePoint> saved_points;
};

// Runs the engine without a decoder thread: the test itself holds the receiving end of the channel
// and reads what was sent. The playback state is shared with the engine, so a test can set what
// the engine reads and look at what it changes.
struct EngineFixture : ::testing::Test {
    void SetUp() override {
        auto [tx, rx] = command_channel();
        receiver = std::move(rx);
        EngineHooks hooks;
        hooks.emit = [this](std::string_view name, std::string payload) { rec.events.emplace_back(name, payload); };
        hooks.end_current_source = [this](SourceEnd why) {
            // An exiting end is counted here and again in exit_ends, so a test can tell an
            // ordinary end from the exit's by comparing the two.
            ++rec.source_ends;
            if (why == SourceEnd::Exiting) ++rec.exit_ends;
        };
        hooks.paused_changed = [this](bool p) { rec.paused_changes.push_back(p); };
        hooks.save_paused_point = [this](const output::PausedResumePoint& p) { rec.saved_points.push_back(p); };
        engine = std::make_unique<AudioEngine>(std::move(tx), state, std::move(hooks));
    }

    // Empties the channel without blocking, since try_recv gives nothing once no command is
    // waiting. Reading consumes the commands, so a second call shows only what was sent after the
    // first.
    std::vector<std::string> drained() {
        std::vector<std::string> out;
        while (auto c = receiver.try_recv()) out.push_back(command_text(*c));
        return out;
    }

    Recorded rec;
    std::shared_ptr<PlaybackState> state = std::make_shared<PlaybackState>();
    CommandReceiver receiver;
    // Declared last and therefore destroyed first: the hooks hold a pointer to the fixture, and
    // rec must still exist if one of them runs while the engine is being destroyed.
    std::unique_ptr<AudioEngine> engine;
};

TEST_F(EngineFixture, SendKeepsThePausedFlagAndStopEffectsInStep) {
    // With the newest intent at 5, the load with intent 4 below is superseded and the one with
    // intent 5 is current.
    state->newest_intent.store(5);
    ASSERT_TRUE(engine->send(AudioCmd::Pause{}));
    // The repeat is sent like the first one but changes no flag, so paused_changes gets a single
    // true for both.
    ASSERT_TRUE(engine->send(AudioCmd::Pause{}));
    EXPECT_TRUE(engine->user_paused());
    // This flag is reached without the engine object, so the check shows that the outside view
    // agrees with user_paused.
    EXPECT_TRUE(engine_paused().load());
    ASSERT_TRUE(engine->send(AudioCmd::SetVolume{0.5F}));
    ASSERT_TRUE(engine->send(AudioCmd::Seek{100}));
    EXPECT_TRUE(engine->user_paused());
    EXPECT_EQ(rec.source_ends, 0);

    // A superseded load is sent and clears the flag but ends nothing.
    ASSERT_TRUE(engine->send(test::library_load({.track_id = 1, .intent = 4})));
    EXPECT_FALSE(engine->user_paused());
    EXPECT_EQ(rec.source_ends, 0);
    ASSERT_TRUE(engine->send(test::library_load({.track_id = 2, .intent = 5})));
    ASSERT_TRUE(engine->send(AudioCmd::Stop{}));
    // The two ends come from the load with intent 5 and from Stop.
    EXPECT_EQ(rec.source_ends, 2);
    EXPECT_EQ(rec.exit_ends, 0);
    EXPECT_EQ(rec.paused_changes, (std::vector<bool>{true, false}));
    EXPECT_FALSE(engine_paused().load());

    // All seven commands arrive in sending order, the repeated Pause and the superseded load
    // included. What a command does to the flag or the source does not decide whether it is sent.
    EXPECT_EQ(drained(), (std::vector<std::string>{"Pause", "Pause", "SetVolume(0.5)", "Seek(100)",
                                                   "LoadAndPlay { track_id: 1, start_ms: 0, intent: 4 }",
                                                   "LoadAndPlay { track_id: 2, start_ms: 0, intent: 5 }", "Stop"}));
}

TEST_F(EngineFixture, PlayerActionsRunOneAtATime) {
    // Two actions that each send two commands never interleave their commands.
    std::vector<std::thread> actions;
    for (int a = 0; a < 2; ++a) {
        actions.emplace_back([this, a] {
            // The guard lives until the lambda returns, so it covers both sends and the sleep
            // between them.
            auto guard = engine->action_lock();
            ASSERT_TRUE(engine->send(AudioCmd::Seek{static_cast<std::uint64_t>(a * 10)}));
            // Gives the other thread 20 ms to slip a command in between. Without the lock an order
            // such as Seek(0), Seek(10), Seek(1), Seek(11) could easily appear.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ASSERT_TRUE(engine->send(AudioCmd::Seek{static_cast<std::uint64_t>(a * 10 + 1)}));
        });
    }
    for (auto& t : actions) t.join();
    // Both threads are joined before this point, so the non-blocking read finds all four commands.
    const auto sent = drained();
    ASSERT_EQ(sent.size(), 4u);
    // Which thread takes the lock first is not fixed, so either order passes as long as each pair
    // stays together.
    const std::vector<std::string> first_a{"Seek(0)", "Seek(1)", "Seek(10)", "Seek(11)"};
    const std::vector<std::string> first_b{"Seek(10)", "Seek(11)", "Seek(0)", "Seek(1)"};
    EXPECT_TRUE(sent == first_a || sent == first_b) << sent[0] << ", " << sent[1] << ", " << sent[2] << ", " << sent[3];
}

TEST_F(EngineFixture, TestToneStopsAndParksWhatPlays) {
    ASSERT_TRUE(engine->play_test_tone());
    EXPECT_EQ(drained(), (std::vector<std::string>{"PlayTestTone"})) << "nothing to stop while idle";
    EXPECT_TRUE(rec.events.empty());

    // No decoder runs here to report playback, so the test writes the state by hand: playing, with
    // the clock at 42000 ms on track 9.
    state->player_state.store(static_cast<std::uint8_t>(PlayerState::Playing));
    state->restart_clock(ClockStart{.position_ms = 42000, .track_id = 9});
    ASSERT_TRUE(engine->play_test_tone());
    EXPECT_EQ(drained(), (std::vector<std::string>{"Stop", "PlayTestTone"}));
    // The parked track's resume point is kept where the listener was.
    ASSERT_EQ(rec.saved_points.size(), 1u);
    EXPECT_EQ(rec.saved_points[0].track_id, 9);
    EXPECT_EQ(rec.saved_points[0].position_ms, 42000u);
    // With no decoder to do it, play_test_tone must have stored Idle itself before it returned.
    EXPECT_EQ(static_cast<PlayerState>(state->player_state.load()), PlayerState::Idle);
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0].first, "player:state");
    // The event announces idle yet still names track 9, the track that was parked.
    EXPECT_NE(rec.events[0].second.find("\"idle\""), std::string::npos) << rec.events[0].second;
    EXPECT_NE(rec.events[0].second.find("9"), std::string::npos) << rec.events[0].second;
}

TEST_F(EngineFixture, AClosedChannelFailsAndRestoresThePausedFlag) {
    ASSERT_TRUE(engine->send(AudioCmd::Pause{}));
    // Assigning an empty receiver destroys the only receiving end, and that closes the channel.
    receiver = CommandReceiver{};  // the decoder is gone
    const auto sent = engine->send(AudioCmd::Resume{});
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().to_string(), "audio error: audio command channel closed: sending on a disconnected channel");
    // Resume would clear the flag, but a command that did not reach the channel must leave it as
    // it was. The paused hook stays silent too, so the list below still holds only the first true.
    EXPECT_TRUE(engine->user_paused());
    EXPECT_EQ(rec.paused_changes, (std::vector<bool>{true}));
    ASSERT_FALSE(engine->send(AudioCmd::Stop{}));
    // Stop normally ends the source. The hook is not called for a command that could not be sent,
    // otherwise the source would be ended while the decoder knew nothing of it.
    EXPECT_EQ(rec.source_ends, 0);
    const auto unloaded = engine->unload_decoder();
    ASSERT_FALSE(unloaded);
    // unload_decoder hands back the bare channel text, while send puts the audio error prefix in
    // front of it.
    EXPECT_EQ(unloaded.error(), "sending on a disconnected channel");
}

TEST_F(EngineFixture, UnloadGoesStraightOnTheChannel) {
    ASSERT_TRUE(engine->send(AudioCmd::Pause{}));
    ASSERT_TRUE(engine->unload_decoder());
    // Unload ends the source once but leaves the paused flag alone, as in the command classes, so
    // the earlier Pause still holds.
    EXPECT_TRUE(engine->user_paused());
    EXPECT_EQ(rec.source_ends, 1);
    EXPECT_EQ(rec.exit_ends, 0);
    EXPECT_EQ(drained(), (std::vector<std::string>{"Pause", "Unload"}));
}

// The answer comes from the playback clock and not from the commands sent: no load goes through
// the engine in this test.
TEST_F(EngineFixture, CurrentTrackIdIsTheClocksTrackAndZeroWhenNoneIsLoaded) {
    EXPECT_EQ(engine->current_track_id(), 0);
    ClockStart start = ClockStart::at(1500);
    start.track_id = 42;
    state->restart_clock(start);
    EXPECT_EQ(engine->current_track_id(), 42);
    // A restart that names no track (a seek) keeps the loaded one.
    state->restart_clock(ClockStart::at(0));
    EXPECT_EQ(engine->current_track_id(), 42);
}

// The mode calls post other events beside the notices, so filtering by name keeps those out of the
// comparison. The payloads stay in posting order.
std::vector<std::string> notices(const Recorded& rec) {
    std::vector<std::string> out;
    for (const auto& [name, payload] : rec.events)
        if (name == "player:notice") out.push_back(payload);
    return out;
}

// Each comparison adds 0 or 1. An event with the right name but a payload other than null is not
// counted, so the total checks the payload as well.
int mode_changes(const Recorded& rec) {
    int n = 0;
    for (const auto& [name, payload] : rec.events) n += name == "player:audio-mode-changed" && payload == "null";
    return n;
}

TEST_F(EngineFixture, RefusalNoticesArePostedOncePerChange) {
    // The two facts are exclusive engaged and DoP engaged, in that order. Both false describes a
    // plain shared output.
    const OutputFacts shared{false, false};
    state->exclusive_fallback.store(1);  // busy
    engine->announce_output_mode(44100, false, true, shared);
    engine->announce_output_mode(44100, false, true, shared);
    EXPECT_EQ(notices(rec), (std::vector<std::string>{R"({"kind":"exclusive-refused-busy"})"}));
    EXPECT_EQ(engine->stream_rate.load(), 44100U);
    EXPECT_FALSE(engine->exclusive_engaged.load());

    state->exclusive_fallback.store(0);
    // An absent rate is stored as 0. The engaged output posts no notice but ends the earlier
    // refusal, so the next busy one counts as a change and is posted again.
    engine->announce_output_mode(std::nullopt, false, true, OutputFacts{true, false});  // engaged
    EXPECT_TRUE(engine->exclusive_engaged.load());
    EXPECT_EQ(engine->stream_rate.load(), 0U);
    state->exclusive_fallback.store(1);
    engine->announce_output_mode(48000, false, true, shared);
    state->exclusive_fallback.store(3);  // format
    engine->announce_output_mode(48000, false, true, shared);
    // The five calls give busy, busy again, engaged, busy and format. The second brings nothing
    // new and the third is no refusal, which leaves three notices.
    EXPECT_EQ(notices(rec), (std::vector<std::string>{R"({"kind":"exclusive-refused-busy"})",
                                                      R"({"kind":"exclusive-refused-busy"})",
                                                      R"({"kind":"exclusive-refused-format"})"}));
    // The mode event, unlike the notice, goes out on each of the five calls, even when nothing
    // changed.
    EXPECT_EQ(mode_changes(rec), 5);
}

TEST(ModeNotice, DerivedFromWhatWasAskedAndWhatOpened) {
    struct Case {
        const char* name;
        bool dop;
        bool exclusive;
        std::optional<OutputFacts> output;
        // Reason left by a failed exclusive open: 1 is busy, 2 is not allowed and 3 is format.
        // Both 0 and a number without a meaning, such as 4, fall back to the general refusal.
        std::uint8_t failure;
        std::optional<PlaybackNoticeKind> notice;
    };
    // DoP is judged first: if it was asked for and did not engage, that is the notice, whatever
    // happened to exclusive mode. A missing output counts as a refusal for DoP but not for
    // exclusive mode. A leftover failure number gives no notice once exclusive mode engaged or
    // when only shared output was asked for.
    const std::vector<Case> cases = {
        {"dop engaged, exclusive refused", true, true, OutputFacts{false, true}, 2,
         PlaybackNoticeKind::ExclusiveRefusedNotAllowed},
        {"dop refused beats exclusive", true, true, OutputFacts{false, false}, 1, PlaybackNoticeKind::DopRefused},
        {"dop without output", true, false, std::nullopt, 0, PlaybackNoticeKind::DopRefused},
        {"exclusive without output", false, true, std::nullopt, 1, std::nullopt},
        {"unknown reason", false, true, OutputFacts{false, false}, 4, PlaybackNoticeKind::ExclusiveRefused},
        {"no reason", false, true, OutputFacts{false, false}, 0, PlaybackNoticeKind::ExclusiveRefused},
        {"exclusive engaged", false, true, OutputFacts{true, false}, 1, std::nullopt},
        {"shared asked", false, false, OutputFacts{false, false}, 1, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(derive_mode_notice(c.dop, c.exclusive, c.output, c.failure), c.notice) << c.name;

    // The second argument tells whether exclusive mode was asked for. It turns a plain shared
    // output into a refusal, while an engaged DoP or exclusive output is reported as such.
    EXPECT_EQ(audio_mode(OutputFacts{false, false}, true), AudioMode::ExclusiveRefused);
    EXPECT_EQ(audio_mode(OutputFacts{false, true}, false), AudioMode::Dop);
    EXPECT_EQ(audio_mode(OutputFacts{true, false}, true), AudioMode::Exclusive);
    EXPECT_EQ(audio_mode(std::nullopt, false), AudioMode::Shared);
    EXPECT_EQ(audio_mode_text(AudioMode::ExclusiveRefused), "exclusive-refused");
}

// send_notice does not compare with the notice before it, so two equal calls post two equal
// events, unlike the refusals derived from the output mode.
TEST_F(EngineFixture, DeviceLossNoticeIsPostedDirectly) {
    engine->send_notice(PlaybackNoticeKind::PausedDeviceLost);
    engine->send_notice(PlaybackNoticeKind::PausedDeviceLost);
    EXPECT_EQ(notices(rec), (std::vector<std::string>{R"({"kind":"paused-device-lost"})",
                                                      R"({"kind":"paused-device-lost"})"}));
}

TEST_F(EngineFixture, ShutdownWaitsForADecoderThatEnds) {
    // Shared ownership keeps the receiver alive for the thread's lambda, which later replaces it
    // with an empty one to close the channel before the thread ends.
    auto rx = std::make_shared<CommandReceiver>(std::move(receiver));
    auto thread = DecoderThread::spawn("test-decoder", [rx]() mutable {
        while (auto cmd = rx->recv())
            if (cmd->as<AudioCmd::Shutdown>()) {
                // Keeps the thread running for a while after it took the command, so shutdown has
                // something to wait for.
                std::this_thread::sleep_for(30ms);
                *rx = CommandReceiver{};
                return;
            }
    });
    ASSERT_TRUE(thread);
    engine->adopt_decoder_thread(std::move(*thread));
    const auto start = std::chrono::steady_clock::now();
    // True means that the decoder ended before the deadline, which is passed as a point in time
    // and not as a duration.
    EXPECT_TRUE(engine->shutdown(start + 2s));  // nothing left running
    // The wait must stop when the thread does, after about 30 ms, and not run on to the 2 s
    // deadline. The 500 ms bound leaves room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_EQ(rec.source_ends, 1);
    EXPECT_EQ(rec.exit_ends, 1);
    // The decoder took Shutdown and dropped its receiver: sends fail from now on.
    EXPECT_FALSE(engine->send(AudioCmd::Pause{}));
}

// A decoder stuck past the exit budget is let go: it keeps its own record and
// ends by itself later, without the owner joining (or detaching) it from outside.
TEST(DecoderThreadOwner, AThreadLetGoWhileRunningEndsByItself) {
    // Both flags are shared with the lambda by value, because a released thread may outlive this
    // function and must not touch its locals.
    auto go = std::make_shared<std::atomic<bool>>(false);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto thread = DecoderThread::spawn("test-decoder", [go, ended] {
        while (!go->load()) std::this_thread::yield();
        ended->store(true);
    });
    ASSERT_TRUE(thread);
    EXPECT_FALSE(thread->finished());
    // The thread spins until go is set, so this wait has to time out. A timed-out wait leaves the
    // handle in charge of the thread until release.
    EXPECT_FALSE(thread->wait_finished(std::chrono::steady_clock::now() + 20ms));
    thread->release();
    EXPECT_TRUE(thread->finished());  // an empty handle
    // The thread is let through only after the release, so seeing ended proves that it kept
    // running on its own.
    go->store(true);
    EXPECT_TRUE(test::wait_until([&] { return ended->load(); }));

    // The opposite outcome: an empty body ends at once, and the 10 s are only an upper limit.
    auto quick = DecoderThread::spawn("test-decoder", [] {});
    ASSERT_TRUE(quick);
    EXPECT_TRUE(quick->wait_finished(std::chrono::steady_clock::now() + 10s));
}

// The analytics task keeps a sending end of its own: an engine let go without
// the exit's shutdown must still end its decoder rather than leave it waiting.
TEST(DecoderThreadOwner, DroppingTheEngineEndsItsDecoderWhileAnotherSenderStaysOpen) {
    auto [tx, rx] = command_channel();
    // Copied before tx is moved into the engine. This second sender keeps the channel open, so
    // recv in the loop below does not give up merely because the engine is gone.
    const CommandSender analytics_side = tx;
    auto engine = std::make_unique<AudioEngine>(std::move(tx), std::make_shared<PlaybackState>(), EngineHooks{});
    auto receiver = std::make_shared<CommandReceiver>(std::move(rx));
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto thread = DecoderThread::spawn("test-decoder", [receiver, ended] {
        while (auto cmd = receiver->recv())
            if (cmd->as<AudioCmd::Shutdown>()) break;
        ended->store(true);
    });
    ASSERT_TRUE(thread);
    engine->adopt_decoder_thread(std::move(*thread));
    // With the other sender still open, only a Shutdown command can break the loop, so destroying
    // the engine has to send one.
    engine.reset();
    EXPECT_TRUE(test::wait_until([&] { return ended->load(); }));
}

}  // namespace
}  // namespace larkspin::audio
