#pragma once
// The user's tempo options as a playback stream keeps them, and the rule that
// turns them into the rate at which decoded audio is resampled: playing samples of
// rate R as if they had the effective rate changes tempo and pitch together by
// effective / R.
#include <cstdint>

namespace larkspin::playback {

struct TempoSettings {
    float speed = 1.0f;            // 1 = normal
    float pitch_semitones = 0.0f;  // 0 = no shift
    bool keep_pitch = false;       // speed changes tempo only (the stretcher restores the pitch)
};

}  // namespace larkspin::playback

namespace larkspin::tempo {

// The rate to resample from for audio of `rate` Hz. With a pitch shift the result
// is rounded to a multiple of 10 Hz (computed in double precision, clamped to
// 10 .. 4,294,967,295); without one it is speed x rate in single precision, at
// least 1, saturated to the 32-bit range. A pitch that is not a number counts as a
// shift.
std::uint32_t effective_sample_rate(const playback::TempoSettings& settings, std::uint32_t rate);

}  // namespace larkspin::tempo
