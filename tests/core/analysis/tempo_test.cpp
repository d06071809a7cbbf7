#include "core/analysis/tempo.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace larkspin {
namespace {

constexpr double kTempoFps = 11025.0 / 128.0;

TEST(Autocorrelate, NormalisedToLagZeroOrNothingForSilence) {
    const std::vector<float> x = {1, 0, 1, 0, 1, 0, 1, 0};
    const auto r = analysis::autocorrelate(x, 3);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, (std::vector<float>{1.0f, 0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(analysis::autocorrelate(std::vector<float>(8, 0.0f), 3), std::nullopt);
}

TEST(OnsetNovelty, KeepsOnlyRisesAboveTheLocalMean) {
    std::vector<float> flux(50, 2.0f);
    flux[25] = 10.0f;
    const auto novelty = analysis::onset_novelty(flux, kTempoFps);  // half-width 17 frames
    for (std::size_t k = 0; k < flux.size(); ++k) {
        if (k == 25) {
            EXPECT_NEAR(novelty[k], 10.0 - (34 * 2.0 + 10.0) / 35.0, 1e-5);
        } else {
            EXPECT_EQ(novelty[k], 0.0f) << k;
        }
    }
}

TEST(EstimateTempo, EdgeOfTheRangeHasNoConfidence) {
    // A pulse every 128 frames is 40.4 BPM: within 3 % of the slowest tempo.
    std::vector<float> novelty(3000, 0.0f);
    for (std::size_t k = 0; k < novelty.size(); k += 128) novelty[k] = 1.0f;
    const auto tempo = analysis::estimate_tempo(novelty, kTempoFps, std::nullopt);
    ASSERT_TRUE(tempo.has_value());
    EXPECT_NEAR(tempo->bpm, 60.0 * kTempoFps / 128.0, 0.5);
    EXPECT_EQ(tempo->confidence, 0.0);
}

TEST(EstimateTempo, EnergyPicksBetweenATempoAndItsDouble) {
    // Strong pulses every 60 frames with weaker ones in between: 86 and 172 BPM
    // both fit; energetic tracks take the faster reading, calm ones the slower.
    std::vector<float> novelty(3000, 0.0f);
    for (std::size_t k = 0; k < novelty.size(); k += 30) novelty[k] = (k / 30) % 2 == 0 ? 1.0f : 0.9f;
    const auto calm = analysis::estimate_tempo(novelty, kTempoFps, 0.3);
    const auto energetic = analysis::estimate_tempo(novelty, kTempoFps, 0.7);
    ASSERT_TRUE(calm.has_value());
    ASSERT_TRUE(energetic.has_value());
    EXPECT_NEAR(calm->bpm, 60.0 * kTempoFps / 60.0, 1.0);
    EXPECT_NEAR(energetic->bpm, 60.0 * kTempoFps / 30.0, 2.0);
}

}  // namespace
}  // namespace larkspin
