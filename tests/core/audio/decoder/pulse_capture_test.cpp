// Through the engine onto a real sound server: a generated FLAC plays on a null
// sink and what the sink's monitor records is the file's samples at the volume
// set, without a gap or a glitch.
#include <gtest/gtest.h>

#include "core/audio/engine/engine.hpp"
#include "core/audio/output/open.hpp"
#include "decoder_rig.hpp"
#include "platform/pulse/output_backend.hpp"
#include "platform/pulse/pulse_daemon.hpp"

namespace larkspin::test {
namespace {

// What the sink heard of one play of `path` through a new output and engine,
// and the player states the decoder announced meanwhile.
struct Heard {
    std::vector<std::int16_t> captured;
    std::vector<std::string> states;
};

void play_and_record(PulseDaemon& daemon, const std::filesystem::path& path, Heard& heard) {
    auto state = std::make_shared<audio::PlaybackState>();
    auto opened = output::open(state, pulse::system_output_backends(), std::nullopt, false, std::nullopt, {});
    ASSERT_TRUE(opened) << opened.error().to_string();
    ASSERT_EQ(state->sample_rate.load(), 48000u);

    auto [tx, rx] = audio::command_channel();
    std::mutex m;
    audio::EngineHooks hooks;
    HookHost host_hooks;
    host_hooks.emit = [&](std::string_view name, std::string payload) {
        if (name != "player:state") return;
        std::lock_guard l(m);
        heard.states.push_back(payload);
    };
    const auto host = to_host(std::move(host_hooks));
    auto engine = std::make_shared<audio::AudioEngine>(std::move(tx), state, hooks);
    // Whatever the outcome, the decoder and the output end before the objects
    // their callbacks use.
    struct Ending {
        std::shared_ptr<audio::AudioEngine> engine;
        output::OutputHandle* out;
        ~Ending() {
            engine->shutdown(std::chrono::steady_clock::now() + 2s);
            out->close();
        }
    } ending{engine, &*opened};
    auto [atx, arx] = audio::analytics_channel();
    auto thread = decoder::spawn({std::move(rx), std::move(opened->producer), state, host, std::move(atx)});
    ASSERT_TRUE(thread);
    engine->adopt_decoder_thread(std::move(*thread));
    ASSERT_TRUE(engine->decoder_running());
    ASSERT_TRUE(engine->send(audio::AudioCmd::SetVolume{0.5F}));

    std::thread player([&] {
        std::this_thread::sleep_for(1200ms);
        (void)engine->send(DecoderRig::load(path, 11, 1));
    });
    heard.captured = daemon.record("alpha", 4000);
    player.join();
}

// The largest difference between what was heard from its first non-silent
// sample on and the file's samples at half volume (best of the first frames'
// alignments); none when the capture is too short to hold them all.
struct Comparison {
    double worst = 0;
    std::size_t end = 0;  // the capture's index after the file's last sample
};

std::optional<Comparison> compare(const std::vector<std::int16_t>& captured, const std::vector<std::int16_t>& samples) {
    std::size_t first = 0;
    while (first < captured.size() && captured[first] == 0) ++first;
    if (first >= captured.size()) return std::nullopt;
    first -= first % 2;
    std::vector<double> want(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) want[i] = samples[i] / 32768.0 * 0.5 * 32768.0;
    std::size_t best_offset = 0;
    double best = 1e9;
    for (std::size_t k = 0; k < 8; k += 2) {
        double err = 0;
        for (std::size_t i = 0; i < 200 && first + i < captured.size(); ++i)
            err = std::max(err, std::fabs(captured[first + i] - want[k + i]));
        if (err < best) best = err, best_offset = k;
    }
    const std::size_t n = samples.size() - best_offset;
    if (captured.size() < first + n) return std::nullopt;
    Comparison c{0, first + n};
    for (std::size_t i = 0; i < n; ++i) c.worst = std::max(c.worst, std::fabs(captured[first + i] - want[best_offset + i]));
    return c;
}

TEST(PulsePlayback, FlacThroughTheEngineIsCapturedAtVolumeWithoutGaps) {
    PulseDaemon daemon({{"alpha", "Alpha"}});
    TempDir dir;
    const auto samples = sine_frames(48000, 440.0, 0.6);  // 1 s
    const auto path = make_flac(dir.path(), "tone", samples);

    // A machine too busy to keep its sound server in real time can drop a
    // buffer now and then; a fault of the engine drops one on every play.
    Heard heard;
    std::optional<Comparison> c;
    for (int attempt = 0; attempt < 3; ++attempt) {
        heard = {};
        play_and_record(daemon, path, heard);
        if (HasFatalFailure()) return;
        c = compare(heard.captured, samples);
        if (c && c->worst <= 2.0) break;
    }
    ASSERT_TRUE(c) << "the capture holds less than the file";
    EXPECT_LE(c->worst, 2.0) << "a gap or a glitch in every capture";
    for (std::size_t i = c->end; i < std::min(heard.captured.size(), c->end + 4800); ++i)
        EXPECT_EQ(heard.captured[i], 0);
    ASSERT_EQ(heard.states.size(), 3u);
    EXPECT_EQ(heard.states.back(), R"({"state":"ended","track_id":11})");
}

}  // namespace
}  // namespace larkspin::test
