/*
 * Builds a list of test beeps from an output's speaker codes and computes their samples on demand.
 * for_layout chooses the segments once; render then finds the segment for each frame by dividing
 * the frame position by the step from tone_timing. total_frames uses the same timing, so the end
 * that render stops at agrees with its slots.
 */
#include "core/dsp/test_tone.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <cmath>
#include <numbers>

namespace larkspin::tone {
namespace {

constexpr double kBeepHz = 1000.0;
constexpr double kLfeHz = 60.0;
constexpr std::uint8_t kFrontLeft = 1;
constexpr std::uint8_t kFrontRight = 2;
constexpr std::uint8_t kLfe = 4;

// The speakers a walk visits, in order, with the label of each.
constexpr std::array<std::pair<std::uint8_t, TonePhase>, 9> kWalk{{
    {kFrontLeft, TonePhase::Left},
    {kFrontRight, TonePhase::Right},
    {3, TonePhase::Center},
    {kLfe, TonePhase::Lfe},
    {5, TonePhase::BackLeft},
    {6, TonePhase::BackRight},
    {9, TonePhase::BackCenter},
    {10, TonePhase::SideLeft},
    {11, TonePhase::SideRight},
}};

TestToneSegment segment(std::vector<std::size_t> channels, double hz, TonePhase phase) {
    return TestToneSegment{std::move(channels), hz, static_cast<std::uint32_t>(phase)};
}

// With a repeated code the lowest channel index wins, so later channels with that code get no beep
// of their own.
std::optional<std::size_t> first_at(std::span<const std::uint8_t> positions, std::uint8_t code) {
    const auto it = std::find(positions.begin(), positions.end(), code);
    if (it == positions.end()) return std::nullopt;
    return static_cast<std::size_t>(it - positions.begin());
}

}  // namespace

TestTonePlan TestTonePlan::for_layout(std::span<const std::uint8_t> positions, bool mono) {
    TestTonePlan plan;
    const std::size_t n = positions.size();
    plan.channels = n;
    if (n == 0) return plan;
    if (n == 1) {
        for (auto phase : {TonePhase::Left, TonePhase::Right, TonePhase::Both})
            plan.segments.push_back(segment({0}, kBeepHz, phase));
        return plan;
    }
    const auto left = first_at(positions, kFrontLeft);
    const auto right = first_at(positions, kFrontRight);
    const bool front = left && right;
    // Two channels without a front pair fall back to channels 0 and 1. With more channels, mono
    // needs a real front pair, or the walk below runs instead.
    if (n == 2 || (mono && front)) {
        const std::size_t l = front ? *left : 0;
        const std::size_t r = front ? *right : 1;
        plan.segments.push_back(segment({l}, kBeepHz, TonePhase::Left));
        plan.segments.push_back(segment({r}, kBeepHz, TonePhase::Right));
        plan.segments.push_back(segment({l, r}, kBeepHz, TonePhase::Both));
        return plan;
    }
    // The order comes from kWalk, not from the channel order, and codes outside the table add no
    // segment.
    for (const auto& [code, phase] : kWalk) {
        if (const auto index = first_at(positions, code))
            plan.segments.push_back(segment({*index}, code == kLfe ? kLfeHz : kBeepHz, phase));
    }
    return plan;
}

ToneTiming tone_timing(std::uint32_t sample_rate) {
    const std::uint64_t r = sample_rate;
    // The 64-bit products cannot overflow for a 32-bit rate. At 44100 Hz the tone is 35280 frames,
    // the step 48510 and the fade 661 (661.5 cut down).
    return ToneTiming{.tone = r * 800 / 1000, .step = r * 1100 / 1000, .fade = std::max<std::uint64_t>(1, r * 15 / 1000)};
}

std::uint64_t TestTonePlan::total_frames(std::uint32_t sample_rate) const {
    if (segments.empty()) return 0;
    const ToneTiming t = tone_timing(sample_rate);
    // Three segments at 48000 Hz give 38400 + 2 * 52800 = 144000 frames.
    return t.tone + t.step * (segments.size() - 1);
}

std::size_t TestTonePlan::render(std::span<float> buffer, std::uint64_t position, std::uint32_t sample_rate) const noexcept {
    // A zero rate would make the step 0 and the division below invalid.
    if (sample_rate == 0 || channels == 0 || buffer.size() < channels || segments.empty()) return 0;
    const std::uint64_t total = total_frames(sample_rate);
    if (position >= total) return 0;

    const ToneTiming t = tone_timing(sample_rate);
    const std::uint64_t frames = std::min<std::uint64_t>(buffer.size() / channels, total - position);
    const double rate = sample_rate;
    std::size_t written = 0;
    for (; written < frames; ++written) {
        const std::uint64_t n = position + written;
        const std::uint64_t index = n / t.step;
        if (index >= segments.size()) break;
        const std::uint64_t u = n % t.step;
        float* frame = buffer.data() + written * channels;
        std::fill(frame, frame + channels, 0.0f);
        // The gap frame is already zeroed and still counts as written.
        if (u >= t.tone) continue;

        const TestToneSegment& segment = segments[index];
        // Distance to the nearer end of the tone, 0 on its first and last frame. With a fade of
        // 720 frames, an edge of 360 gives half the level.
        const std::uint64_t edge = std::min(u, t.tone - 1 - u);
        double amplitude = kTestToneLevel;
        if (edge < t.fade) amplitude *= 0.5 - 0.5 * std::cos(std::numbers::pi * double(edge) / double(t.fade));
        // The phase follows the absolute frame, so a buffer boundary inside a tone causes no jump.
        const auto value = static_cast<float>(std::sin(2.0 * std::numbers::pi * segment.frequency * double(n) / rate) *
                                              amplitude);
        for (std::size_t ch : segment.channel_list) {
            if (ch < channels) frame[ch] = value;
        }
    }
    return written;
}

}  // namespace larkspin::tone
