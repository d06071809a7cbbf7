// An engine that started without sound: no decoder runs and every command is
// refused with the closed channel, until an output opens after all, on the next
// command that asks for sound or on the revival's own retry. Then a decoder
// starts on the reopened channel, with the output's producer and the profile's
// sound settings, and the command that asked goes through.
#include "app/audio/sources/library_load.hpp"
#include "app/audio/output_revival.hpp"

#include <gtest/gtest.h>

#include <atomic>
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

// What a late decoder received, and whether it was handed the output's producer.
struct FakeDecoder {
    std::mutex lock;
    std::vector<std::string> commands;
    std::atomic<int> starts{0};
    std::atomic<bool> had_producer{false};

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
        // As at start-up: no output, so the receiver goes and the channel closes.
        { const CommandReceiver closed = std::move(rx); }
        revival = std::make_shared<OutputRevival>(
            engine, output, [this](CommandReceiver r) { return start(std::move(r)); }, [this] { ++reloads; });
        *cell = revival;
    }
    ~Rig() {
        output->stop_tasks();
        engine->shutdown(std::chrono::steady_clock::now() + 2s);
        output->close();
    }

    bool start(CommandReceiver receiver) {
        ++decoder.starts;
        decoder.had_producer = engine->take_held_producer().has_value();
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
        if (!thread) return false;
        engine->adopt_decoder_thread(std::move(*thread));
        return true;
    }

    static AudioCmd load() { return test::library_load({"/m/a.flac", 7, 1000, 0, "album", 1, {}, 1}); }

    FakeServer server;
    FakeDecoder decoder;
    std::atomic<int> reloads{0};
    std::shared_ptr<AudioEngine> engine;
    std::shared_ptr<EngineOutput> output;
    std::shared_ptr<OutputRevival> revival;
};

TEST(OutputRevival, WithoutASoundServerEveryCommandIsRefusedAndTheNextPlayAfterOneStartsTheDecoder) {
    Rig r;
    ASSERT_FALSE(r.output->slot->has_output());
    // A play tries the output again and, still without a server, is refused with
    // the reason; so is a setting, which does not even try.
    const int before = r.server.opens;
    const auto refused = r.engine->send(Rig::load());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), "audio error: " + std::string(kNoServer));
    EXPECT_EQ(r.server.opens, before + 1);
    const auto volume = r.engine->send(AudioCmd::SetVolume{0.5F});
    ASSERT_FALSE(volume);
    EXPECT_EQ(volume.error().to_string(), kClosed);
    EXPECT_EQ(r.server.opens, before + 1);
    EXPECT_FALSE(r.engine->decoder_running());
    EXPECT_FALSE(r.engine->user_paused());

    r.server.up = true;
    ASSERT_TRUE(r.engine->send(Rig::load()));
    EXPECT_TRUE(r.output->slot->has_output());
    EXPECT_TRUE(r.engine->decoder_running());
    EXPECT_EQ(r.decoder.starts, 1);
    EXPECT_TRUE(r.decoder.had_producer);
    EXPECT_EQ(r.reloads, 1);  // the settings refused meanwhile are put back first
    ASSERT_TRUE(test::wait_until([&] { return r.decoder.seen() == std::vector<std::string>{"Load"}; }, 5s));

    // From now on plays go straight through: no second open, no second decoder.
    const int opened = r.server.opens;
    ASSERT_TRUE(r.engine->send(Rig::load()));
    ASSERT_TRUE(r.engine->send(AudioCmd::PlayTestTone{}));
    EXPECT_EQ(r.server.opens, opened);
    EXPECT_EQ(r.decoder.starts, 1);
    EXPECT_EQ(r.reloads, 1);
    ASSERT_TRUE(test::wait_until([&] { return r.decoder.seen().size() == 3; }, 5s));
}

TEST(OutputRevival, TheRetryFindsASoundServerStartedLaterWithoutAnyCommand) {
    auto& logs = test::LogCapture::instance();
    const std::size_t logged = logs.count(kOpenedLog);
    Rig r;
    OutputRevival::retry_on(r.revival, *r.output->tasks, RetrySchedule{5ms, 20ms});
    // It keeps trying while there is no server ...
    const int before = r.server.opens;
    ASSERT_TRUE(test::wait_until([&] { return r.server.opens >= before + 3; }, 5s));
    EXPECT_FALSE(r.engine->decoder_running());

    // ... and stops once it has opened the output and started the decoder.
    r.server.up = true;
    ASSERT_TRUE(test::wait_until([&] { return r.engine->decoder_running(); }, 5s));
    EXPECT_TRUE(r.output->slot->has_output());
    EXPECT_EQ(r.reloads, 1);
    const int opened = r.server.opens;
    std::this_thread::sleep_for(60ms);  // three retry periods: a loop still running would open again
    EXPECT_EQ(r.server.opens, opened);
    EXPECT_EQ(logs.count(kOpenedLog), logged + 1);
    ASSERT_TRUE(r.engine->send(Rig::load()));
    EXPECT_EQ(r.decoder.starts, 1);
}

TEST(OutputRevival, NoDecoderStartsOnceTheExitHasShutTheEngineDown) {
    Rig r;
    r.engine->shutdown(std::chrono::steady_clock::now() + 1s);
    r.server.up = true;
    EXPECT_FALSE(r.revival->revive());
    EXPECT_EQ(r.decoder.starts, 0);
    const auto refused = r.engine->send(Rig::load());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), "audio error: the audio decoder has stopped");
}

}  // namespace
}  // namespace larkspin::audio
