#include "core/analysis/spectrum.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/analysis_signals.hpp"

namespace larkspin {
namespace {

using analysis::SpectrumAnalyzer;
using analysis::WallVerdict;

analysis::BandwidthVerdict verdict_of(const std::vector<float>& samples, double rate, std::size_t channels,
                                      std::size_t block_frames = 4096) {
    SpectrumAnalyzer analyzer(rate, channels);
    const std::size_t step = block_frames * channels;
    for (std::size_t at = 0; at < samples.size(); at += step) {
        analyzer.push(std::span<const float>(samples).subspan(at, std::min(step, samples.size() - at)));
    }
    return analyzer.bandwidth();
}

TEST(SpectrumAnalyzer, WhiteNoiseHasNoWallAndLowPassedNoiseHasOneAt16kHz) {
    const auto open = verdict_of(test::signal_samples("noise.wav", 2), 44100, 2);
    EXPECT_EQ(open.verdict, WallVerdict::NoWall);
    EXPECT_LT(open.drop_db, 20.0);
    EXPECT_EQ(open.nyquist_hz, 22050.0);

    const auto cut = verdict_of(test::signal_samples("noise_16k.wav", 2), 44100, 2);
    EXPECT_EQ(cut.verdict, WallVerdict::Wall);
    // sox puts the -6 dB point at 16 kHz; the steepest drop lies a little above.
    EXPECT_GT(cut.cutoff_hz, 15800.0);
    EXPECT_LT(cut.cutoff_hz, 16600.0);
    EXPECT_GE(cut.drop_db, 20.0);
}

TEST(SpectrumAnalyzer, NothingToMeasureOrNowhereToSearch) {
    EXPECT_EQ(verdict_of(test::signal_samples("silence.wav", 2), 44100, 2).verdict, WallVerdict::NotMeasured);
    const auto noise = test::signal_samples("noise.wav", 2);
    const std::vector<float> short_noise(noise.begin(), noise.begin() + 2 * 4095);
    EXPECT_EQ(verdict_of(short_noise, 44100, 2).verdict, WallVerdict::NotMeasured);
    // At 22.05 kHz the band ends before the search would start.
    const auto low_rate = verdict_of(test::signal_samples("pink_22050.wav", 2), 22050, 2);
    EXPECT_EQ(low_rate.verdict, WallVerdict::NoWall);
    EXPECT_EQ(low_rate.drop_db, 0.0);
}

TEST(SpectrumAnalyzer, SilentBlocksDoNotDilateTheAverage) {
    auto samples = test::signal_samples("noise_16k.wav", 2);
    const auto alone = verdict_of(samples, 44100, 2);
    // Whole blocks of silence in front, so the noise's blocks stay as they were.
    samples.insert(samples.begin(), 2 * 4096 * 20, 0.0f);
    EXPECT_EQ(verdict_of(samples, 44100, 2), alone);
}

TEST(SpectrumAnalyzer, ToneAboveTheDropKeepsItFromBeingAWall) {
    // Low-passed noise plus a steady 19 kHz tone: the drop is there, the quiet
    // region above it is not.
    auto samples = test::signal_samples("noise_16k.wav", 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] += 0.05f * static_cast<float>(std::sin(2 * M_PI * 19000.0 * static_cast<double>(i / 2) / 44100.0));
    }
    EXPECT_EQ(verdict_of(samples, 44100, 2).verdict, WallVerdict::NoWall);
}

TEST(SpectrumAnalyzer, BlockLengthDoesNotChangeTheResult) {
    const auto samples = test::signal_samples("noise_16k.wav", 2);
    EXPECT_EQ(verdict_of(samples, 44100, 2, 1000), verdict_of(samples, 44100, 2, 4096));
}

}  // namespace
}  // namespace larkspin
