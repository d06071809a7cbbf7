#pragma once
// The application's restart: the running program replaces itself with a fresh
// start of the same executable and the same arguments. Used by the reset, after
// every database is closed. Any thread.
#include <functional>
#include <string>
#include <vector>

namespace larkspin::framework::restart {

// Keeps the program's own arguments (argv[0] first) for a later restart; the
// start-up calls it once, before any thread exists.
void remember_launch(std::vector<std::string> argv);

// Replaces the process image with /proc/self/exe and the remembered arguments;
// every open descriptor is closed on the way, so nothing the program held leaks
// into the new run. Does not return (a failed exec ends the process with status
// 70 after logging it), except while a ScopedRestartHook is active: then the
// hook receives the arguments and this call returns.
void restart_process();

// For tests: records the restart instead of performing it, for the lifetime of
// this object. One at a time.
class ScopedRestartHook {
public:
    explicit ScopedRestartHook(std::function<void(const std::vector<std::string>&)> hook);
    ~ScopedRestartHook();
    ScopedRestartHook(const ScopedRestartHook&) = delete;
    ScopedRestartHook& operator=(const ScopedRestartHook&) = delete;
};

}  // namespace larkspin::framework::restart
