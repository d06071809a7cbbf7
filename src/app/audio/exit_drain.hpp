#pragma once
// The audio part of the orderly exit: keep the resume point, end the decoder and
// drain the play analytics, both within one exit budget so that a stuck decoder or
// a slow database delays the exit by at most 2 s.
#include <chrono>

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::audio {

inline constexpr std::chrono::seconds kExitBudget{2};

// Sets the transition latch, saves the resume point of the active profile (never
// waiting for a profile switch), shuts the engine down, stops and joins the
// stations' ingest threads and the output's recovery tasks, and waits for the
// analytics flush, the engine and the flush within the exit budget; then closes
// the output.
// Nothing without a registered engine. Never fails; blocks the caller.
void shutdown_audio(const framework::AppHandle& app);

// The main window went away while the user is quitting: sets the same latch and
// asks the decoder to leave through the engine's command entry, so the music stops
// before the event loop has wound down. A failed send is ignored (the exit's own
// shutdown follows). Nothing without a registered engine. Any thread.
void stop_audio_for_quit(const framework::AppHandle& app);

}  // namespace larkspin::audio
