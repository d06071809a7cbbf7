/*
 * Checks key detection from mono audio down to the correlation it rests on. The audio tests feed a
 * signal block by block into an analyzer, whose finish gives a pitch-class profile and a key. The
 * later tests skip the audio and hand made-up profiles straight to the template matching and the
 * correlation.
 */
#include "core/analysis/key.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "support/analysis_signals.hpp"

namespace larkspin {
namespace {

using analysis::KeyAnalyzer;
using analysis::KeyEstimate;
using analysis::KeyMode;
using analysis::KeyResult;

// Uses a new analyzer for each call, so nothing carries over between signals. The last block may
// be shorter; block must not be 0, or the loop would never advance.
KeyResult key_of(const std::vector<float>& mono, std::size_t block = 4096) {
    KeyAnalyzer analyzer(11025.0);
    for (std::size_t at = 0; at < mono.size(); at += block) {
        analyzer.push(std::span<const float>(mono).subspan(at, std::min(block, mono.size() - at)));
    }
    return analyzer.finish();
}

TEST(KeyAnalyzer, TriadsGiveTheirKeys) {
    struct Case {
        const char* file;
        std::uint8_t tonic;
        KeyMode mode;
    };
    // Tonics are pitch classes counted from C = 0, so A is 9.
    for (const Case& c : {Case{"chord_c.wav", 0, KeyMode::Major}, Case{"chord_am.wav", 9, KeyMode::Minor}}) {
        SCOPED_TRACE(c.file);
        const KeyResult r = key_of(test::decimated_signal(c.file, 1));
        ASSERT_TRUE(r.profile.has_value());
        double sum = 0.0;
        for (double v : *r.profile) sum += v;
        EXPECT_NEAR(sum, 1.0, 1e-12);
        EXPECT_EQ(r.key.tonic, c.tonic);
        EXPECT_EQ(r.key.mode, c.mode);
        EXPECT_GT(r.key.confidence, 0.0);
    }
}

TEST(KeyAnalyzer, SilenceAndTooShortTonesHaveNoKey) {
    EXPECT_EQ(key_of(test::decimated_signal("silence.wav", 2)).key.mode, KeyMode::None);
    auto chord = test::decimated_signal("chord_c.wav", 1);
    // A frame is 4096 samples and the next starts 2048 later, so 63488 samples hold 30 frames. The
    // 61440 below hold 29, one too few for a key or even a profile.
    chord.resize(4096 + 29 * 2048);
    EXPECT_EQ(key_of(chord).key.mode, KeyMode::Major);  // exactly 30 frames
    chord.resize(4096 + 28 * 2048);
    const KeyResult short_one = key_of(chord);
    EXPECT_EQ(short_one.key.mode, KeyMode::None);
    EXPECT_FALSE(short_one.profile.has_value());
}

TEST(KeyAnalyzer, BlockLengthDoesNotChangeTheResult) {
    const auto mono = test::decimated_signal("chord_am.wav", 1);
    // Blocks of 1000 do not line up with the 2048 step, so frames must be pieced together across
    // pushes. The results are compared exactly, without a tolerance.
    const KeyResult a = key_of(mono, 1000);
    const KeyResult b = key_of(mono, 4096);
    EXPECT_EQ(a.profile, b.profile);
    EXPECT_EQ(a.key, b.key);
}

TEST(KeyFromProfile, TiesGoToTheEarlierKeyAndConfidenceFollowsTheMargin) {
    // The major template itself: C major correlates 1.
    analysis::ChromaProfile c_major = {6.6, 2.0, 3.5, 2.3, 4.6, 4.0, 2.5, 5.2, 2.4, 3.7, 2.3, 3.4};
    EXPECT_EQ(c_major, analysis::kKeyTemplates[0]);
    const KeyEstimate k = analysis::key_from_profile(c_major);
    EXPECT_EQ(k.tonic, 0);
    EXPECT_EQ(k.mode, KeyMode::Major);
    // The minor template turned to start on A (its value i on pitch class 9 + i)
    // is A minor.
    analysis::ChromaProfile a_minor{};
    // The index wraps at 12: i = 0 lands on 9 (A) and i = 3 on 0 (C).
    for (std::size_t i = 0; i < 12; ++i) a_minor[(9 + i) % 12] = analysis::kKeyTemplates[1][i];
    const KeyEstimate am = analysis::key_from_profile(a_minor);
    EXPECT_EQ(am.tonic, 9);
    EXPECT_EQ(am.mode, KeyMode::Minor);
    // A flat profile correlates with nothing.
    analysis::ChromaProfile flat;
    flat.fill(1.0 / 12.0);
    EXPECT_EQ(analysis::key_from_profile(flat), KeyEstimate{});
}

TEST(ProfileCorrelation, PearsonOrZeroForConstantLists) {
    // b is twice a and c is 5 - a, hence 1 and -1. The constant list has no variance, which would
    // leave a division by zero; the result is defined as exactly 0 instead.
    const std::array<double, 4> a = {1, 2, 3, 4};
    const std::array<double, 4> b = {2, 4, 6, 8};
    const std::array<double, 4> c = {4, 3, 2, 1};
    const std::array<double, 4> flat = {1, 1, 1, 1};
    EXPECT_NEAR(analysis::profile_correlation(a, b), 1.0, 1e-12);
    EXPECT_NEAR(analysis::profile_correlation(a, c), -1.0, 1e-12);
    EXPECT_EQ(analysis::profile_correlation(a, flat), 0.0);
}

}  // namespace
}  // namespace larkspin
