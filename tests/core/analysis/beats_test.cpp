#include "core/analysis/beats.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace larkspin {
namespace {

constexpr double kRate = 11025.0;
constexpr double kFps = kRate / 128.0;

// A pulse every `every` frames from frame `from`, on a faint floor.
std::vector<float> pulses(std::size_t frames, std::size_t from, std::size_t every) {
    std::vector<float> novelty(frames, 0.001f);
    for (std::size_t k = from; k < frames; k += every) novelty[k] = 1.0f;
    return novelty;
}

double frame_time(std::size_t frame) { return (static_cast<double>(frame) * 128.0 + 640.0) / kRate + 0.033; }

TEST(TrackBeats, FollowsAPulseTrainFromItsFirstOnset) {
    // 43 frames apart is 120.2 BPM at 86.13 frames per second; the intro before
    // frame 100 is silent, so no beat lands there.
    const auto novelty = pulses(2000, 100, 43);
    const double bpm = 60.0 * kFps / 43.0;
    const auto beats = analysis::track_beats(novelty, kFps, kRate, bpm);
    ASSERT_FALSE(beats.empty());
    EXPECT_NEAR(beats.front(), frame_time(100), 1e-9);
    for (std::size_t i = 0; i < beats.size(); ++i) EXPECT_NEAR(beats[i], frame_time(100 + 43 * i), 1e-9) << i;
    EXPECT_GE(beats.size(), 40u);
}

TEST(TrackBeats, NothingToTrack) {
    const std::vector<float> silent(2000, 0.0f);
    EXPECT_TRUE(analysis::track_beats(silent, kFps, kRate, 120.0).empty());
    EXPECT_TRUE(analysis::track_beats({}, kFps, kRate, 120.0).empty());
    EXPECT_TRUE(analysis::track_beats(pulses(2000, 0, 43), kFps, kRate, 0.0).empty());
    // A period longer than half the curve (43 frames against 80).
    EXPECT_TRUE(analysis::track_beats(pulses(80, 0, 43), kFps, kRate, 60.0 * kFps / 43.0).empty());
}

}  // namespace
}  // namespace larkspin
