/*
 * Reveals the main window from a task that keeps itself alive through its own callbacks. With a
 * display it first waits for the ready report or the timeout, and both outcomes lead to the first
 * attempt; without one it starts there directly. An attempt runs on the blocking pool, and a
 * failed one arms a timer whose handler starts the next, so attempts never overlap. The task is
 * freed once no pending callback holds it.
 */
#include "app/startup/splash_reveal.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include "app/state/ready.hpp"
#include "app/startup/window.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/runtime/runtime.hpp"

namespace larkspin::setup {
namespace {

constexpr std::string_view kSplashRevealLogTarget = "larkspin_lib::startup::setup";

// Has to be created through make_shared, since start() and attempt() call shared_from_this().
struct RevealTask : std::enable_shared_from_this<RevealTask> {
    std::shared_ptr<framework::AppHandle> app;
    // Not owned: the record must outlive the task.
    ready::SplashHandoff* handoff = nullptr;
    RevealTimings timings;
    boost::asio::steady_timer retry_timer;  // used by one attempt at a time

    // The timer's initialiser reads the member `app`, not the moved-from parameter, so `app` must
    // stay declared before `retry_timer`.
    RevealTask(std::shared_ptr<framework::AppHandle> a, ready::SplashHandoff& h, RevealTimings t)
        : app(std::move(a)), handoff(&h), timings(t), retry_timer(app->runtime->io_context()) {}

    // The process-wide record outlives the runtime whose timers the task holds,
    // so the wait reaches the task only through its timer, which the runtime's
    // shutdown lets go of.
    void start() {
        ready::wait_ready_or_timeout(app->runtime->io_context(), *handoff, timings.ready_timeout,
                                     [self = shared_from_this()](ready::ReadyOutcome outcome) {
                                         if (outcome == ready::ReadyOutcome::TimedOut) {
                                             log::warn(kSplashRevealLogTarget,
                                                       "splash handoff: no ready signal in 15s, force-revealing main "
                                                       "window; the renderer marker stays armed, so the next launch "
                                                       "falls back to software rendering (#595)",
                                                       {{"since_launch_ms", ready::since_launch_ms()}});
                                         }
                                         self->attempt(0);
                                     });
    }

    void attempt(int n) {
        auto self = shared_from_this();
        app->runtime->spawn_blocking([self, n] {
            window::restore_main_window(*self->app);
            if (window::finish_splash_handoff(*self->app)) return;
            log::warn(kSplashRevealLogTarget, "splash handoff: reveal attempt failed, retrying", {{"attempt", n}});
            self->retry_timer.expires_after(self->timings.retry_interval);
            self->retry_timer.async_wait([self, n](const boost::system::error_code& ec) {
                // A cancelled wait ends the chain here without another attempt or an error line.
                if (ec) return;
                // `n` counts from 0: with 10 attempts, the failure at n = 9 gives 10 >= 10 and
                // stops. The test sits after the wait, so the error line comes one interval after
                // the last failure, and a limit of 0 still allows one attempt.
                if (n + 1 >= self->timings.attempts) {
                    log::error(kSplashRevealLogTarget, "splash handoff: exhausted 10 reveal attempts, user is likely stuck on splash");
                    return;
                }
                self->attempt(n + 1);
            });
        });
    }
};

}  // namespace

void splash_reveal(const std::shared_ptr<framework::AppHandle>& app, ready::SplashHandoff& handoff, Session session,
                    RevealTimings timings) {
    // Checked before the task is made, because its constructor dereferences the runtime.
    if (!app || !app->runtime) return;
    auto task = std::make_shared<RevealTask>(app, handoff, timings);
    if (session == Session::WithDisplay) {
        task->start();
        return;
    }
    log::info(kSplashRevealLogTarget, "splash handoff: no display in this session, revealing the main window at once");
    task->attempt(0);
}

}  // namespace larkspin::setup
