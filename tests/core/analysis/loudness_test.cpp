/*
 * Runs interleaved float samples through a LoudnessMeter and compares the integrated loudness from
 * finish() with a known figure, with ffmpeg's result for the same file, or with a second run of
 * the meter. Every test goes through measure(), which builds a fresh meter, pushes the samples
 * block by block and returns an optional that stays empty when there was nothing to measure. Tests
 * that need a number assert has_value() before they dereference it.
 */
#include "core/analysis/loudness.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/analysis_signals.hpp"

namespace larkspin {
namespace {

using analysis::LoudnessMeter;

std::optional<double> measure(const std::vector<float>& samples, double rate, std::vector<double> weights,
                              std::size_t block_frames = 4096) {
    LoudnessMeter meter(rate, std::move(weights));
    // The step counts samples, not frames, so a push never splits a frame: 4096 frames of stereo
    // are 8192 samples. The channel count comes from the meter because the weights have been moved
    // away by now.
    const std::size_t step = block_frames * meter.channels();
    for (std::size_t at = 0; at < samples.size(); at += step) {
        meter.push(std::span<const float>(samples).subspan(at, std::min(step, samples.size() - at)));
    }
    return meter.finish();
}

TEST(LoudnessMeter, FullScaleSineInOneChannelOfStereo) {
    const auto samples = test::signal_samples("sine1k_left.wav", 2);
    const auto lufs = measure(samples, 48000, {1.0, 1.0});
    ASSERT_TRUE(lufs.has_value());
    // A full-scale sine has a mean square of 0.5, and 10 × log10(0.5) is -3.01. Channels are
    // summed, not averaged, so the silent right channel costs nothing.
    EXPECT_NEAR(*lufs, -3.01, 0.05);
    const auto reference = test::ffmpeg_integrated_loudness("sine1k_left.wav");
    ASSERT_TRUE(reference.has_value());
    EXPECT_NEAR(*lufs, *reference, 0.05);
}

TEST(LoudnessMeter, AgreesWithFfmpegAcrossRatesAndSignals) {
    for (const char* kind : {"tone_", "pink_"}) {
        for (int rate : {22050, 44100, 48000, 96000}) {
            const std::string name = kind + std::to_string(rate) + ".wav";
            SCOPED_TRACE(name);
            const auto lufs = measure(test::signal_samples(name, 2), rate, {1.0, 1.0});
            const auto reference = test::ffmpeg_integrated_loudness(name);
            ASSERT_TRUE(lufs.has_value());
            ASSERT_TRUE(reference.has_value());
            EXPECT_NEAR(*lufs, *reference, 0.1);
        }
    }
}

TEST(LoudnessMeter, SurroundWeightsIgnoreTheLoudLfe) {
    // The zero at index 3 drops the LFE channel from the sum; the two surround channels count 1.41
    // times.
    const std::vector<double> weights = {1.0, 1.0, 1.0, 0.0, 1.41, 1.41};
    auto samples = test::signal_samples("surround_lfe.wav", 6);
    const auto lufs = measure(samples, 48000, weights);
    const auto reference = test::ffmpeg_integrated_loudness("surround_lfe.wav");
    ASSERT_TRUE(lufs.has_value());
    ASSERT_TRUE(reference.has_value());
    EXPECT_NEAR(*lufs, *reference, 0.1);
    // Clears samples 3, 9, 15 and so on, the LFE of each frame. With a weight of zero the result
    // must stay exactly the same, hence no tolerance.
    for (std::size_t i = 3; i < samples.size(); i += 6) samples[i] = 0.0f;
    EXPECT_EQ(measure(samples, 48000, weights), lufs);
}

TEST(LoudnessMeter, SilenceAndTooLittleAudioMeasureNothing) {
    EXPECT_EQ(measure(test::signal_samples("silence.wav", 2), 44100, {1.0, 1.0}), std::nullopt);
    // 390 ms of a loud tone make no 400 ms block; 400 ms make exactly one.
    const auto tone = [](std::size_t frames) {
        std::vector<float> s(frames);
        for (std::size_t i = 0; i < frames; ++i) s[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 997.0 * i / 48000.0));
        return s;
    };
    // The tone is mono with an empty weight list, so 18720 samples are 0.39 s only if that list
    // counts as one channel.
    EXPECT_EQ(measure(tone(18720), 48000, {}), std::nullopt);
    EXPECT_TRUE(measure(tone(19200), 48000, {}).has_value());
}

TEST(LoudnessMeter, QuietPassageBelowTheRelativeGateIsIgnored) {
    auto loud = test::signal_samples("pink_48000.wav", 2);
    const auto alone = measure(loud, 48000, {1.0, 1.0});
    auto with_quiet = loud;
    for (float s : loud) with_quiet.push_back(s * 0.05f);  // 26 dB down, as long as the loud part
    ASSERT_TRUE(alone.has_value());
    const auto gated = measure(with_quiet, 48000, {1.0, 1.0});
    ASSERT_TRUE(gated.has_value());
    // Ungated, the quiet half would pull the mean down by about 3 LU; only the
    // few blocks that straddle the change still count.
    EXPECT_NEAR(*gated, *alone, 0.1);
}

TEST(LoudnessMeter, BlockLengthDoesNotChangeTheResult) {
    const auto samples = test::signal_samples("pink_44100.wav", 2);
    const auto a = measure(samples, 44100, {1.0, 1.0}, 1000);
    const auto b = measure(samples, 44100, {1.0, 1.0}, 4096);
    ASSERT_TRUE(a.has_value());
    // Equality to the last bit holds only if filter and block state carry over between pushes,
    // wherever the cuts fall.
    EXPECT_EQ(a, b);  // bit for bit
}

}  // namespace
}  // namespace larkspin
