#include "app/startup/splash_reveal.hpp"

#include <atomic>
#include <mutex>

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

struct RevealTask : std::enable_shared_from_this<RevealTask> {
    std::shared_ptr<framework::AppHandle> app;
    ready::Notifier* notifier = nullptr;
    RevealTimings timings;
    std::mutex wait_timer_mutex;
    boost::asio::steady_timer wait_timer;  // guarded by wait_timer_mutex
    boost::asio::steady_timer retry_timer;  // used by one attempt at a time
    std::atomic<bool> waited{false};
    std::uint64_t waiter_id = 0;

    RevealTask(std::shared_ptr<framework::AppHandle> a, ready::Notifier& n, RevealTimings t)
        : app(std::move(a)), notifier(&n), timings(t), wait_timer(app->runtime->io_context()), retry_timer(app->runtime->io_context()) {}

    // The process-wide notifier outlives the runtime whose timers the task holds,
    // so it reaches the task weakly: the wait's timer owns the task until the
    // report or the timeout, and the runtime's shutdown lets go of both.
    void start() {
        auto self = shared_from_this();
        const auto id = notifier->wait_ready([weak = weak_from_this()] {
            const auto self = weak.lock();
            if (!self || self->waited.exchange(true)) return;
            {
                std::lock_guard lock(self->wait_timer_mutex);
                self->wait_timer.cancel();
            }
            self->attempt(0);
        });
        if (id == 0) return;  // a stored report ended the wait at once
        std::lock_guard lock(wait_timer_mutex);
        waiter_id = id;
        wait_timer.expires_after(timings.ready_timeout);
        wait_timer.async_wait([self](const boost::system::error_code& ec) {
            if (ec || self->waited.exchange(true)) return;
            {
                std::lock_guard lock(self->wait_timer_mutex);
                self->notifier->cancel(self->waiter_id);
            }
            log::warn(kSplashRevealLogTarget,
                      "splash handoff: no ready signal in 15s, force-revealing main window; the renderer marker stays "
                      "armed, so the next launch falls back to software rendering (#595)",
                      {{"since_launch_ms", ready::since_launch_ms()}});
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
                if (ec) return;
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

void splash_reveal(const std::shared_ptr<framework::AppHandle>& app, ready::Notifier& notifier, Session session,
                   RevealTimings timings) {
    if (!app || !app->runtime) return;
    auto task = std::make_shared<RevealTask>(app, notifier, timings);
    if (session == Session::WithDisplay) {
        task->start();
        return;
    }
    log::info(kSplashRevealLogTarget, "splash handoff: no display in this session, revealing the main window at once");
    task->waited.store(true);
    task->attempt(0);
}

}  // namespace larkspin::setup
