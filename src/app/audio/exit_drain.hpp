#pragma once
// The audio part of the orderly exit: keep the resume point, then end the decoder
// within the exit budget so that a stuck decoder delays the exit by at most 2 s.
#include <chrono>

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::audio {

inline constexpr std::chrono::seconds kExitBudget{2};

// Sets the transition latch, saves the resume point of the active profile (never
// waiting for a profile switch) and shuts the engine down with the exit budget.
// Nothing without a registered engine. Never fails; blocks the caller.
void shutdown_audio(const framework::AppHandle& app);

}  // namespace larkspin::audio
