/*
 * Pushes mono samples at 11025 Hz through a RhythmAnalyzer and checks the tempo, beats and energy
 * features that finish() returns. rhythm_of() uses a fresh analyzer for each call, so no state
 * passes between measurements, and its block length lets one test show that the cuts do not
 * matter. Tempo and energy are reported separately: silence has an energy but no tempo, and a
 * signal that is too short has neither.
 */
#include "core/analysis/rhythm.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/analysis/beat_blob.hpp"
#include "support/analysis_signals.hpp"

namespace larkspin {
namespace {

using analysis::RhythmAnalyzer;
using analysis::RhythmFeatures;

constexpr double kDecimatedRate = 11025.0;  // 44.1 kHz reduced by 4

RhythmFeatures rhythm_of(const std::vector<float>& mono, std::size_t block = 4096) {
    RhythmAnalyzer analyzer(kDecimatedRate);
    for (std::size_t at = 0; at < mono.size(); at += block) {
        analyzer.push(std::span<const float>(mono).subspan(at, std::min(block, mono.size() - at)));
    }
    return analyzer.finish();
}

TEST(RhythmAnalyzer, ClickTracksGiveTheirTempoAndEvenlySpacedBeats) {
    for (int bpm : {90, 120, 140}) {
        SCOPED_TRACE(bpm);
        const std::string name = "clicks_" + std::to_string(bpm) + ".wav";
        const RhythmFeatures r = rhythm_of(test::decimated_signal(name, 1));
        ASSERT_TRUE(r.found);
        EXPECT_NEAR(r.bpm, bpm, 1.0);
        EXPECT_GE(r.confidence, 0.0);
        EXPECT_LE(r.confidence, 1.0);
        EXPECT_TRUE(r.has_energy);
        // Without a minimum number of beats the loop over the gaps could pass without checking
        // anything.
        ASSERT_GE(r.beats.size(), 10u);
        // Seconds per beat: 120 BPM gives 0.5 s. Only the gaps between neighbours are compared,
        // not where the first beat falls.
        const double period = 60.0 / bpm;
        for (std::size_t i = 1; i < r.beats.size(); ++i) {
            EXPECT_NEAR(r.beats[i] - r.beats[i - 1], period, 0.02) << "beat " << i;
        }

        // The stored form reads back to the same beats within a millisecond.
        const auto blob = analysis::beats::encode(r.beats);
        ASSERT_TRUE(blob.has_value());
        const auto read = analysis::decode_beats(*blob);
        ASSERT_TRUE(read.has_value());
        ASSERT_EQ(read->size(), r.beats.size());
        // Rounding a time to the nearest whole millisecond is off by at most 0.0005 s, which this
        // bound still admits.
        for (std::size_t i = 0; i < read->size(); ++i) EXPECT_NEAR((*read)[i], r.beats[i], 0.0005);
    }
}

TEST(RhythmAnalyzer, SilenceHasAnEnergyButNoTempo) {
    const RhythmFeatures r = rhythm_of(test::decimated_signal("silence.wav", 2));
    EXPECT_FALSE(r.found);
    EXPECT_TRUE(r.beats.empty());
    ASSERT_TRUE(r.has_energy);
    // The energy of silence is small but not zero, although the features below are exactly zero. A
    // has_energy of true therefore does not mean that there was sound.
    EXPECT_NEAR(r.energy, 0.0185, 0.00005);
    EXPECT_EQ(r.mean_flux, 0.0);
    EXPECT_EQ(r.onset_rate, 0.0);
    EXPECT_EQ(r.centroid_hz, 0.0);
    EXPECT_EQ(r.level_spread_db, 0.0);
}

TEST(RhythmAnalyzer, FiveSecondsAreTooShortForTempoOrEnergy) {
    auto mono = test::decimated_signal("clicks_120.wav", 1);
    // Keeps 5 × 11025 = 55125 samples of a track whose tempo is found at full length, so the
    // length alone makes the difference.
    mono.resize(static_cast<std::size_t>(5 * kDecimatedRate));
    const RhythmFeatures r = rhythm_of(mono);
    EXPECT_FALSE(r.found);
    EXPECT_FALSE(r.has_energy);
    EXPECT_TRUE(r.beats.empty());
}

TEST(RhythmAnalyzer, BlockLengthDoesNotChangeTheResult) {
    const auto mono = test::decimated_signal("clicks_140.wav", 1);
    const RhythmFeatures a = rhythm_of(mono, 1000);
    const RhythmFeatures b = rhythm_of(mono, 4096);
    // Makes sure that a tempo was found, so the comparisons below do not merely match two empty
    // results.
    ASSERT_TRUE(a.found);
    EXPECT_EQ(a.bpm, b.bpm);
    EXPECT_EQ(a.confidence, b.confidence);
    EXPECT_EQ(a.energy, b.energy);
    EXPECT_EQ(a.beats, b.beats);
}

}  // namespace
}  // namespace larkspin
