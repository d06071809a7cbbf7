#pragma once
// What the PCM and DoP playback loops share: how often they announce the
// position, how long a drain waits at most for the ring to empty before it checks
// for a stalled output, and how far a speed may lie from 1.0 and still count as
// normal speed.
#include <chrono>

namespace larkspin::decoder {

inline constexpr std::chrono::milliseconds kPositionEvery{250};
// Below the drain watch's 250 ms gap, so its measure runs on.
inline constexpr std::chrono::milliseconds kDrainCheckEvery{100};
// One float ulp at 1.0.
inline constexpr float kSpeedEpsilon = 1.1920929e-7F;

}  // namespace larkspin::decoder
