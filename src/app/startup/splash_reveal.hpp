#pragma once
// The last start-up task: waits for the interface's ready report (at most 15 s),
// then reveals the main window, trying again a few times when that fails. In a
// session without a display nothing can paint, so the reveal does not wait.
#include <chrono>
#include <memory>

namespace larkspin::framework {
struct AppHandle;
}
namespace larkspin::ready {
class SplashHandoff;
}

namespace larkspin::setup {

enum class Session { WithDisplay, Headless };

struct RevealTimings {
    std::chrono::milliseconds ready_timeout{15000};
    std::chrono::milliseconds retry_interval{250};
    int attempts = 10;
};

// Starts the task on the shared runtime and returns at once. Its waits are timers
// and its reveals run on the blocking pool (they read the settings).
void splash_reveal(const std::shared_ptr<framework::AppHandle>& app, ready::SplashHandoff& handoff, Session session,
                   RevealTimings timings = {});

}  // namespace larkspin::setup
