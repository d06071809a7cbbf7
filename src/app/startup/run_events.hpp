#pragma once
// The running program's answers to what happens after start-up: a second launch
// handing over, and the orderly exit.
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::startup {

// The window events the program acts on; others are ignored.
enum class WindowEvent { Resized, Focused, CloseRequested, Destroyed, Other };

// What a close request should do with the window.
enum class CloseAction { Proceed, Prevent };

// Every window's events, on the main-loop thread: the main window hides to the
// tray on close while that preference is on (otherwise the close is the user's
// quit), and the main window's and mini player's memory targets follow their
// state. The answer matters only for CloseRequested.
CloseAction on_window_event(const framework::AppHandle& app, std::string_view label, WindowEvent event);

// A second launch handed over its arguments (program path first) and working
// directory. Main-loop thread.
void on_second_instance(const framework::AppHandle& app, const std::vector<std::string>& args, const std::string& cwd);

// What the main loop reports once it runs: our loop tells only of its end.
enum class RunEvent { Exit };

// The exit sequence once the main loop has ended: the resume point of the active
// profile is saved (never waiting for a profile switch) and the audio engine is
// shut down within its 2 s budget. Main thread.
void on_run_event(const framework::AppHandle& app, RunEvent event);

}  // namespace larkspin::startup
