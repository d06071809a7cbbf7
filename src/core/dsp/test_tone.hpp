#pragma once
// The sample generator of the output test tone: a sequence of 800 ms sine tones,
// one every 1100 ms, each sounding on its own set of output channels at -18 dBFS
// with 15 ms raised-cosine fades at both ends. Stateless: the caller passes the
// frame position it has reached and advances it by what comes back, so the
// waveform does not depend on how the output splits the stream into buffers.
//
// `render` runs on the decoder thread's real-time path: no allocation, no lock.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace larkspin::tone {

// The label of a beep, as the interface shows it while the beep sounds.
enum class TonePhase : std::uint8_t {
    Left,
    Right,
    Both,
    Center,
    Lfe,
    BackLeft,
    BackRight,
    BackCenter,
    SideLeft,
    SideRight,
};

struct TestToneSegment {
    std::vector<std::size_t> channel_list;  // 0-based output channels that sound; others stay silent
    double frequency = 0.0;                 // Hz
    std::uint32_t label = 0;                // which step of the plan this is, reported by the caller
};

// Frame counts of the sequence at one sample rate (integer arithmetic).
struct ToneTiming {
    std::uint64_t tone = 0;  // frames a tone sounds
    std::uint64_t step = 0;  // frames from one tone's start to the next
    std::uint64_t fade = 0;  // frames of each fade, at least 1
};

inline constexpr double kTestToneLevel = 0.12589254;  // -18 dBFS

ToneTiming tone_timing(std::uint32_t sample_rate);

struct TestTonePlan {
    std::vector<TestToneSegment> segments;  // in playing order
    std::size_t channels = 0;               // samples per output frame

    // One beep per speaker of an output whose channels sit at `positions` (one
    // speaker-position code per channel: 1 front left, 2 front right, 3 centre,
    // 4 LFE, 5 and 6 back left and right, 9 back centre, 10 and 11 side left and
    // right), or left, right and both for a stereo output, a mono one, or one the
    // `mono` switch folds down while it has a front pair. Labels are
    // `TonePhase` values. Never fails; no segments when no speaker is known.
    static TestTonePlan for_layout(std::span<const std::uint8_t> positions, bool mono);

    // Frames in the whole sequence (no gap after the last tone); 0 without segments.
    std::uint64_t total_frames(std::uint32_t sample_rate) const;

    // Writes whole frames from `position` on into `buffer` (interleaved) and returns
    // how many; 0 when the rate or channel count is 0, the buffer holds no whole
    // frame, there are no segments or the sequence has ended. A trailing partial
    // frame is never written. Channel indices at or above `channels` are skipped.
    std::size_t render(std::span<float> buffer, std::uint64_t position, std::uint32_t sample_rate) const noexcept;
};

}  // namespace larkspin::tone
