// An engine that started without sound: the decoder runs all the same, so every
// command but a play reaches it, while a play is refused with why there is no
// sound until an output opens after all, on the next command that asks for sound
// or on the revival's own retry. The running decoder is then handed the output's
// ring, and the command that asked goes through.
#include "app/audio/sources/library_load.hpp"
#include "app/audio/output_revival.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/audio/engine_output.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/base/thread_group.hpp"
#include "support/log_capture.hpp"
#include "support/wait.hpp"

namespace larkspin::audio {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kOpenedLog = "audio output opened after the start; playback is available";
constexpr std::string_view kClosed = "audio error: audio command channel closed: sending on a disconnected channel";
constexpr std::string_view kNoServer = "no sound server was reached: Connection refused";

// A sound server that is down until the test starts it; counts every open.
struct FakeServer {
    std::atomic<bool> up{false};
    std::atomic<int> opens{0};

    output::OutputBackends backends() {
        output::OutputBackends b;
        b.shared = [this](std::shared_ptr<PlaybackState>, std::optional<std::string>,
                          output::OutputHooks) -> tl::expected<output::OutputHandle, CoreError> {
            ++opens;
            if (!up) return tl::unexpected(CoreError(CoreError::Audio{std::string(kNoServer)}));
            output::OutputHandle h;
            h.producer = make_ring(64).first;
            return h;
        };
        return b;
    }
};

// What the decoder received.
struct FakeDecoder {
    std::mutex lock;
    std::vector<std::string> commands;

    std::vector<std::string> seen() {
        std::lock_guard l(lock);
        return commands;
    }
};

struct Rig {
    Rig() {
        auto [tx, rx] = command_channel();
        auto cell = std::make_shared<std::weak_ptr<OutputRevival>>();
        EngineHooks hooks;
        hooks.ensure_output = [cell]() -> tl::expected<void, CoreError> {
            if (const auto r = cell->lock()) return r->revive();
            return {};
        };
        engine = std::make_shared<AudioEngine>(std::move(tx), std::make_shared<PlaybackState>(), std::move(hooks));
        output = std::make_shared<EngineOutput>(
            start_output(engine, server.backends(), {}, [](std::string_view, std::string) {}, {}, {}));
        // As at start-up: the decoder starts whether or not an output opened.
        start_decoder(std::move(rx));
        revival = std::make_shared<OutputRevival>(engine, output);
        *cell = revival;
    }
    ~Rig() {
        output->stop_tasks();
        engine->shutdown(std::chrono::steady_clock::now() + 2s);
        output->close();
    }

    void start_decoder(CommandReceiver receiver) {
        auto thread = DecoderThread::spawn("test-decoder", [this, rx = std::make_shared<CommandReceiver>(
                                                                       std::move(receiver))] {
            while (auto cmd = rx->recv()) {
                {
                    std::lock_guard l(decoder.lock);
                    decoder.commands.emplace_back(variant_name(*cmd));
                }
                if (cmd->as<AudioCmd::Shutdown>()) return;
            }
        });
        ASSERT_TRUE(thread);
        engine->adopt_decoder_thread(std::move(*thread));
    }

    static AudioCmd load() { return test::library_load({"/m/a.flac", 7, 1000, 0, "album", 1, {}, 1}); }

    FakeServer server;
    FakeDecoder decoder;
    std::shared_ptr<AudioEngine> engine;
    std::shared_ptr<EngineOutput> output;
    std::shared_ptr<OutputRevival> revival;
};

TEST(OutputRevival, WithoutASoundServerOnlyPlaysAreRefusedAndTheNextPlayAfterOneStartsHandsTheDecoderItsRing) {
    Rig r;
    ASSERT_FALSE(r.output->slot->has_output());
    ASSERT_TRUE(r.engine->decoder_running());

    // Each command that asks for sound tries the output again and, still without
    // a server, is refused with the reason before anything is sent.
    const std::string no_server = "audio error: " + std::string(kNoServer);
    const int before = r.server.opens;
    const auto refused = r.engine->send(Rig::load());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), no_server);
    const auto tone = r.engine->send(AudioCmd::PlayTestTone{});
    ASSERT_FALSE(tone);
    EXPECT_EQ(tone.error().to_string(), no_server);
    EXPECT_EQ(r.server.opens, before + 2);

    // Everything else goes to the decoder without trying the output.
    const AudioCmd others[] = {AudioCmd::SetVolume{0.5F}, AudioCmd::SetCrossfade{3}, AudioCmd::Pause{},
                               AudioCmd::Seek{1000}};
    for (const auto& cmd : others) EXPECT_TRUE(r.engine->send(cmd)) << variant_name(cmd);
    EXPECT_TRUE(r.engine->user_paused());
    ASSERT_TRUE(r.engine->send(AudioCmd::Resume{}));
    EXPECT_FALSE(r.engine->user_paused());
    EXPECT_EQ(r.server.opens, before + 2);
    const std::vector<std::string> settled{"SetVolume", "SetCrossfade", "Pause", "Seek", "Resume"};
    ASSERT_TRUE(test::wait_until([&] { return r.decoder.seen() == settled; }, 5s)) << r.decoder.seen().size();

    // Once a server runs, the next play opens the output and the decoder takes its
    // ring before the load.
    r.server.up = true;
    ASSERT_TRUE(r.engine->send(Rig::load()));
    EXPECT_TRUE(r.output->slot->has_output());
    auto played = settled;
    played.insert(played.end(), {"SwapProducer", "Load"});
    ASSERT_TRUE(test::wait_until([&] { return r.decoder.seen() == played; }, 5s));

    // From now on plays go straight through: no second open.
    const int opened = r.server.opens;
    ASSERT_TRUE(r.engine->send(Rig::load()));
    ASSERT_TRUE(r.engine->send(AudioCmd::PlayTestTone{}));
    EXPECT_EQ(r.server.opens, opened);
    ASSERT_TRUE(test::wait_until([&] { return r.decoder.seen().size() == played.size() + 2; }, 5s));
}

TEST(OutputRevival, TheRetryFindsASoundServerStartedLaterWithoutAnyCommand) {
    auto& logs = test::LogCapture::instance();
    const std::size_t logged = logs.count(kOpenedLog);
    Rig r;
    OutputRevival::retry_on(r.revival, *r.output->tasks, RetrySchedule{5ms, 20ms});
    // It keeps trying while there is no server ...
    const int before = r.server.opens;
    ASSERT_TRUE(test::wait_until([&] { return r.server.opens >= before + 3; }, 5s));
    EXPECT_FALSE(r.output->slot->has_output());

    // ... and stops once it has opened the output and handed its ring over.
    r.server.up = true;
    ASSERT_TRUE(test::wait_until([&] { return r.decoder.seen() == std::vector<std::string>{"SwapProducer"}; }, 5s));
    EXPECT_TRUE(r.output->slot->has_output());
    const int opened = r.server.opens;
    std::this_thread::sleep_for(60ms);  // three retry periods: a loop still running would open again
    EXPECT_EQ(r.server.opens, opened);
    EXPECT_EQ(logs.count(kOpenedLog), logged + 1);
    ASSERT_TRUE(r.engine->send(Rig::load()));
    EXPECT_EQ(r.server.opens, opened);
}

TEST(OutputRevival, APlayOnceTheDecoderIsGoneMeetsTheClosedChannelAndOpensNothing) {
    Rig r;
    r.engine->shutdown(std::chrono::steady_clock::now() + 1s);
    r.server.up = true;
    const int before = r.server.opens;
    EXPECT_TRUE(r.revival->revive());
    const auto refused = r.engine->send(Rig::load());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), kClosed);
    EXPECT_EQ(r.server.opens, before);
    EXPECT_FALSE(r.output->slot->has_output());
}

}  // namespace
}  // namespace larkspin::audio
