#pragma once
// What the PCM and DoP playback loops share: how often they announce the
// position, how long they wait between checks while the ring drains, and how far
// a speed may lie from 1.0 and still count as normal speed.
#include <chrono>

namespace larkspin::decoder {

inline constexpr std::chrono::milliseconds kPositionEvery{250};
inline constexpr std::chrono::milliseconds kDrainWait{10};
// One float ulp at 1.0.
inline constexpr float kSpeedEpsilon = 1.1920929e-7F;

}  // namespace larkspin::decoder
