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

TEST(PulsePlayback, FlacThroughTheEngineIsCapturedAtVolumeWithoutGaps) {
    PulseDaemon daemon({{"alpha", "Alpha"}});
    TempDir dir;
    auto state = std::make_shared<audio::PlaybackState>();
    auto opened = output::open(state, pulse::system_output_backends(), std::nullopt, false, std::nullopt, {});
    ASSERT_TRUE(opened) << opened.error().to_string();
    ASSERT_EQ(state->sample_rate.load(), 48000u);

    auto [tx, rx] = audio::command_channel();
    std::mutex m;
    std::vector<std::string> states;
    audio::EngineHooks hooks;
    auto host = std::make_shared<decoder::DecoderHost>();
    host->emit = [&](std::string_view name, std::string payload) {
        if (name != "player:state") return;
        std::lock_guard l(m);
        states.push_back(payload);
    };
    auto engine = std::make_shared<audio::AudioEngine>(std::move(tx), state, hooks);
    // Whatever the test's outcome, the decoder and the output end before the
    // objects their callbacks use.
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

    const auto samples = sine_frames(48000, 440.0, 0.6);  // 1 s
    const auto path = make_flac(dir.path(), "tone", samples);
    ASSERT_TRUE(engine->send(audio::AudioCmd::SetVolume{0.5F}));

    std::thread player([&] {
        std::this_thread::sleep_for(1200ms);
        (void)engine->send(DecoderRig::load(path, 11, 1));
    });
    const auto captured = daemon.record("alpha", 4000);
    player.join();

    // The first sample heard is the file's first non-silent frame (frame 1 of the sine).
    std::size_t first = 0;
    while (first < captured.size() && captured[first] == 0) ++first;
    ASSERT_LT(first, captured.size());
    first -= first % 2;
    std::vector<double> want(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) want[i] = samples[i] / 32768.0 * 0.5 * 32768.0;
    std::size_t best_offset = 0;
    double best = 1e9;
    for (std::size_t k = 0; k < 8; k += 2) {
        double err = 0;
        for (std::size_t i = 0; i < 200; ++i) err = std::max(err, std::fabs(captured[first + i] - want[k + i]));
        if (err < best) best = err, best_offset = k;
    }
    const std::size_t n = samples.size() - best_offset;
    ASSERT_GE(captured.size(), first + n);
    double worst = 0;
    for (std::size_t i = 0; i < n; ++i) worst = std::max(worst, std::fabs(captured[first + i] - want[best_offset + i]));
    EXPECT_LE(worst, 2.0) << "a gap or a glitch in the capture";
    for (std::size_t i = first + n; i < std::min(captured.size(), first + n + 4800); ++i) EXPECT_EQ(captured[i], 0);

    std::lock_guard l(m);
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states.back(), R"({"state":"ended","track_id":11})");
}

}  // namespace
}  // namespace larkspin::test
