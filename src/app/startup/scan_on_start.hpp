#pragma once
// The scan at start-up: when the active profile asks for it, every library
// folder is scanned once, one after another, in the background; the passes that
// follow the library start after it.
#include <memory>

namespace larkspin {
class AppState;
}

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::startup {

// One run, blocking: reads "library.scan_on_start" of the active profile and,
// when it is on, scans every folder in ascending id order. A folder that fails
// is logged and the next one is scanned. Then, also when the setting is off,
// starts the custom smart playlist refresh, the background analysis and an
// enrichment pass (the last not when the folders could not be listed), without
// waiting for them. Without an active profile nothing happens.
void scan_on_start(const AppState& state, const framework::AppHandle* app);

// Runs scan_on_start on the blocking pool. Never waits.
void start_scan_on_start(const std::shared_ptr<framework::AppHandle>& app, const std::shared_ptr<AppState>& state);

}  // namespace larkspin::startup
