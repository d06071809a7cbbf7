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

// Runs the BeforeRestart steps, then replaces the process image with
// /proc/self/exe and the remembered arguments; every open descriptor is closed
// on the way, so nothing the program held leaks into the new run. Does not return (a failed exec ends the process with status
// 70 after logging it), except while a ScopedRestartHook is active: then the
// hook receives the arguments and this call returns.
void restart_process();

// While it lives, `step` runs at a restart before the descriptors are marked:
// there a server stops taking connections and ends the ones it has, so that no
// connection is left to the new run, which would never read or close it. Steps
// run on the restarting thread, the last registered first, and must end by
// themselves within seconds; destroying the object waits for a step under way.
class BeforeRestart {
public:
    explicit BeforeRestart(std::function<void()> step);
    ~BeforeRestart();
    BeforeRestart(const BeforeRestart&) = delete;
    BeforeRestart& operator=(const BeforeRestart&) = delete;

private:
    std::function<void()> step_;
};

// For tests: records the restart instead of performing it (no step runs), for
// the lifetime of this object. One at a time.
class ScopedRestartHook {
public:
    explicit ScopedRestartHook(std::function<void(const std::vector<std::string>&)> hook);
    ~ScopedRestartHook();
    ScopedRestartHook(const ScopedRestartHook&) = delete;
    ScopedRestartHook& operator=(const ScopedRestartHook&) = delete;
};

}  // namespace larkspin::framework::restart
