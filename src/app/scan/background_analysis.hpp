#pragma once
// Starting the background audio analysis after the library changed (a scan, an
// import of dropped files, the replacement of a track's file), through a hook
// kept in the managed state: the analysis sits above everything that changes the
// library, so it registers the hook at start-up. Without an application or a
// hook: nothing.
#include <functional>

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::analysis {

// Registered once in the managed state; must return at once (the pass runs on
// its own) and never fail.
struct BackgroundAnalysisHook {
    std::function<void(const framework::AppHandle*)> spawn;
};

void spawn_background_analysis(const framework::AppHandle* app);

}  // namespace larkspin::analysis
