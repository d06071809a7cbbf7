#pragma once
// The running program's answers to what happens after start-up: a second launch
// handing over, and the orderly exit.
#include <string>
#include <vector>

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::startup {

// A second launch handed over its arguments (program path first) and working
// directory. Main-loop thread.
void on_second_instance(const framework::AppHandle& app, const std::vector<std::string>& args, const std::string& cwd);

// The exit sequence once the main loop has ended: the resume point of the active
// profile is saved (never waiting for a profile switch). Main thread.
void on_exit(const framework::AppHandle& app);

}  // namespace larkspin::startup
