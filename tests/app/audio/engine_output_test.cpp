// The engine's side of an output switch, without a sound server: where a new ring
// producer goes, and how the interrupted load is sent again.
#include "app/audio/sources/library_load.hpp"
#include "app/audio/engine_output.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/audio/engine/engine.hpp"

namespace larkspin::audio {
namespace {

using namespace std::chrono_literals;

// Holds the receiving end of the engine's command channel, so a test reads with `rx.try_recv()`
// what would otherwise reach a decoder. No decoder runs until a test adopts one. The callback
// given to the switches captures `this`, so an instance must stay where it was built; `sent` is
// declared first and so outlives the switches that append to it.
struct Engine {
    Engine()
    {
        auto [t, r] = command_channel();
        rx = std::move(r);
        engine = std::make_shared<AudioEngine>(std::move(t), std::make_shared<PlaybackState>(), EngineHooks{});
        // The weak pointer is empty, so these switches have no rebuilds to reach and the tests see
        // only what goes to the engine, the channel and `sent`.
        switches = switch_engine_for(
            engine, {}, [this](std::string_view name, std::string payload) { sent.push_back(std::string(name) + " " + payload); },
            std::make_shared<std::weak_ptr<output::OutputRebuilds>>(), output::recovery::TaskGroup{});
    }
    std::vector<std::string> sent;
    CommandReceiver rx;
    std::shared_ptr<AudioEngine> engine;
    output::SwitchEngine switches;
};

TEST(EngineOutput, ANewProducerWaitsInTheEngineUntilADecoderRunsThenGoesOverTheChannel)
{
    Engine e;
    ASSERT_TRUE(e.switches.swap_producer(make_ring(64).first));
    EXPECT_FALSE(e.rx.try_recv());
    // Taking the held producer also empties the engine, so the later check that nothing is held
    // speaks of the second producer alone.
    EXPECT_TRUE(e.engine->take_held_producer());

    // The thread reads this flag by reference and loops until it is set, which keeps a decoder
    // running while the second producer is swapped in.
    std::atomic<bool> stop{false};
    auto thread = DecoderThread::spawn("test-decoder", [&] {
        while (!stop)
            std::this_thread::sleep_for(5ms);
    });
    ASSERT_TRUE(thread);
    e.engine->adopt_decoder_thread(std::move(*thread));
    ASSERT_TRUE(e.switches.swap_producer(make_ring(64).first));
    const auto sent = e.rx.try_recv();
    ASSERT_TRUE(sent);
    EXPECT_TRUE(sent->as<AudioCmd::SwapProducer>());
    EXPECT_FALSE(e.engine->take_held_producer());
    // Must come before the shutdown: the loop has no other way to end, and the thread must be done
    // with `stop` before this scope destroys it.
    stop = true;
    e.engine->shutdown(std::chrono::steady_clock::now() + 2s);
}

TEST(EngineOutput, TheRecordedLoadResumesAtTheSnapshotOnlyWhenTheSnapshotIsOfIt)
{
    Engine e;
    e.switches.resume_playing(output::ResumeSnapshot{7, 42, 61000});
    EXPECT_FALSE(e.rx.try_recv());  // nothing recorded, nothing sent

    // Track 42 with intent 7 and its own start at 1500 ms, the position a resume falls back to
    // when the snapshot is of another load.
    e.engine->state().record_load(test::library_load({"/m/a.flac", 42, 200000, 1500, "album", 3, {}, 7}));
    struct Case {
        output::ResumeSnapshot snap;
        std::uint64_t start_ms;
    };
    // Both the intent and the track must match. {7, 42} resumes at 61000; intent 8, track 43 or no
    // intent at all each give the recorded 1500.
    for (const auto& c : {Case{{7, 42, 61000}, 61000}, Case{{8, 42, 61000}, 1500}, Case{{7, 43, 61000}, 1500},
                          Case{{std::nullopt, 42, 61000}, 1500}}) {
        // Sending leaves the record in place, which is why one recorded load serves all four
        // cases.
        e.switches.resume_playing(c.snap);
        const auto sent = e.rx.try_recv();
        ASSERT_TRUE(sent);
        const auto load = test::as_library_load(*sent);
        ASSERT_TRUE(load);
        EXPECT_EQ(load->start_ms, c.start_ms);
        // Intent and track come from the record and not from the snapshot, so they stay 7 and 42
        // even for the snapshots that carry 8 or 43.
        EXPECT_EQ(load->intent, 7U);
        EXPECT_EQ(load->track_id, 42);
    }
    // Straight on the channel: the engine's paused flag is not touched.
    EXPECT_FALSE(e.engine->user_paused());
}

TEST(EngineOutput, AParkedResumeKeepsTheLoadAtTheSnapshotAndReportsIdle)
{
    Engine e;
    e.engine->state().record_load(test::library_load({"/m/a.flac", 42, 200000, 1500, "album", 3, {}, 7}));
    // Starts from Paused so that the Idle checked below can only come from the parked resume.
    e.engine->state().player_state = static_cast<std::uint8_t>(PlayerState::Paused);
    e.switches.resume_paused(output::ResumeSnapshot{7, 42, 61000}, 42);
    EXPECT_FALSE(e.rx.try_recv());  // nothing goes to the decoder
    const auto parked = e.engine->resume_records().parked_load(e.engine->state());
    ASSERT_TRUE(parked);
    EXPECT_EQ(parked->position_ms, 61000U);
    EXPECT_EQ(e.engine->state().state(), PlayerState::Idle);
    // Compares the whole list: exactly one event goes out, and it names the track passed as the
    // second argument.
    EXPECT_EQ(e.sent, (std::vector<std::string>{R"(player:state {"state":"idle","track_id":42})"}));
}

// The slot holds the engine's switches, which reach the rebuilds weakly; the
// rebuilds keep the slot they act on. Whoever lets go last, the slot goes with it.
TEST(EngineOutput, TheSlotGoesWithTheLastHolderOfItOrOfItsRebuilds)
{
    struct Case {
        const char* name;
        bool close_first;
        bool rebuilds_outlive;  // a recovery task still held them
    };
    for (const auto& c : {Case{"closed, then dropped", true, false}, Case{"dropped unclosed", false, false},
                          Case{"rebuilds held past the output", true, true}}) {
        auto [tx, rx] = command_channel();
        auto engine = std::make_shared<AudioEngine>(std::move(tx), std::make_shared<PlaybackState>(), EngineHooks{});
        output::OutputBackends backends;
        // No output ever opens here, so the slot's lifetime is checked without a stream.
        backends.shared = [](std::shared_ptr<PlaybackState>, std::optional<std::string>, output::OutputHooks)
            -> tl::expected<output::OutputHandle, CoreError> {
            return tl::unexpected(CoreError(CoreError::Audio{"no sound server"}));
        };
        auto out = std::make_unique<EngineOutput>(
            start_output(engine, std::move(backends), {}, [](std::string_view, std::string) {}, {}, {}));
        // Weak, so that the test itself does not keep the slot alive.
        const std::weak_ptr<output::OutputSwitch> slot = out->slot;
        std::shared_ptr<output::OutputRebuilds> held = c.rebuilds_outlive ? out->rebuilds : nullptr;
        if (c.close_first) out->close();
        out.reset();
        // With `out` gone, the slot survives only in the third case, where `held` still owns the
        // rebuilds.
        EXPECT_EQ(slot.expired(), !c.rebuilds_outlive) << c.name;
        held.reset();
        // In the first two cases `held` was null already. In the third its release frees the slot,
        // which a cycle of strong pointers between slot and rebuilds would prevent.
        EXPECT_TRUE(slot.expired()) << c.name;
    }
}

// Exclusive output wanted on a preferred device and refused at the start: the
// shared output plays on the pinned device and nothing is told yet; the first
// reopen that is refused for the same reason posts the notice, once.
TEST(EngineOutput, TheStartTellsNoModeNoticeSoTheFirstRefusedReopenDoes)
{
    struct Stream final : output::OutputStream {
        void close() override {}
    };
    // Declared before the hooks and the engine because the emit hook keeps a reference to it.
    std::vector<std::string> events;
    auto [tx, rx] = command_channel();
    EngineHooks hooks;
    hooks.emit = [&events](std::string_view name, std::string payload) {
        events.push_back(std::string(name) + " " + payload);
    };
    auto engine = std::make_shared<AudioEngine>(std::move(tx), std::make_shared<PlaybackState>(), std::move(hooks));
    output::OutputBackends backends;
    backends.shared = [](std::shared_ptr<PlaybackState>, std::optional<std::string> device, output::OutputHooks)
        -> tl::expected<output::OutputHandle, CoreError> {
        output::OutputHandle h;
        h.producer = make_ring(16).first;
        h.requested_device = device;
        // Differs from the requested device, so the pinned device checked below cannot have been
        // taken from the one opened.
        h.opened_device = "Speakers";
        h.stream = std::make_unique<Stream>();
        return h;
    };
    // Every exclusive attempt fails with the same Busy reason, so the second reopen has nothing
    // new to tell.
    backends.exclusive_devices = []() -> tl::expected<std::unique_ptr<exclusive::DeviceSystem>, exclusive::DeviceError> {
        return tl::unexpected(exclusive::DeviceError{"the device is in use (0x8889000A)", exclusive::ExclusiveRefusal::Busy});
    };
    const auto notices = [&events] {
        return std::count_if(events.begin(), events.end(),
                             [](const std::string& e) { return e.starts_with("player:notice "); });
    };
    auto out = std::make_unique<EngineOutput>(
        start_output(engine, std::move(backends), {}, [](std::string_view, std::string) {},
                     OutputChoice{.preferred_device = "USB DAC", .exclusive = true}, {}, {}));
    ASSERT_TRUE(out->slot->has_output());
    // The preferred device is the pinned one from the start.
    EXPECT_EQ(out->slot->pinned_device(), "USB DAC");
    EXPECT_EQ(notices(), 0) << ::testing::PrintToString(events);

    // Both reopens succeed because the shared backend answers after the exclusive refusal. The
    // count goes from 0 to 1 on the first and stays at 1 on the second.
    ASSERT_TRUE(out->rebuilds->reopen_output());
    ASSERT_TRUE(out->rebuilds->reopen_output());
    EXPECT_EQ(notices(), 1) << ::testing::PrintToString(events);
    EXPECT_NE(std::find(events.begin(), events.end(), "player:notice {\"kind\":\"exclusive-refused-busy\"}"),
              events.end())
        << ::testing::PrintToString(events);
    out->close();
}

}  // namespace
}  // namespace larkspin::audio
