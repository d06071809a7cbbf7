#include "app/state/ready.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <deque>
#include <mutex>
#include <string>

#include "core/logging/log.hpp"
#include "platform/render_mode/render_mode.hpp"

namespace larkspin::ready {
namespace {

constexpr std::string_view kReadyLogTarget = "larkspin_lib::commands::ready";

std::string timing_text(std::optional<std::uint64_t> value) { return value ? std::to_string(*value) : "absent"; }

}  // namespace

struct SplashHandoff::Impl {
    std::mutex mutex;
    bool permit = false;
    std::uint64_t next_id = 1;
    std::deque<std::pair<std::uint64_t, Waiter>> waiters;
};

SplashHandoff::SplashHandoff() : impl_(std::make_unique<Impl>()), launched_at_(std::chrono::steady_clock::now()) {}
SplashHandoff::~SplashHandoff() = default;

SplashHandoff& SplashHandoff::get() {
    static SplashHandoff handoff;
    return handoff;
}

std::uint64_t SplashHandoff::wait_ready(Waiter waiter) {
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->permit) {
            const auto id = impl_->next_id++;
            impl_->waiters.emplace_back(id, std::move(waiter));
            return id;
        }
        impl_->permit = false;
    }
    waiter();
    return 0;
}

bool SplashHandoff::cancel(std::uint64_t id) {
    std::lock_guard lock(impl_->mutex);
    for (auto it = impl_->waiters.begin(); it != impl_->waiters.end(); ++it) {
        if (it->first == id) {
            impl_->waiters.erase(it);
            return true;
        }
    }
    return false;
}

void SplashHandoff::signal_ready() {
    Waiter waiter;
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->waiters.empty()) {
            impl_->permit = true;
            return;
        }
        waiter = std::move(impl_->waiters.front().second);
        impl_->waiters.pop_front();
    }
    waiter();
}

namespace {

// One wait: decided once, by the signal or by the timer. The registered waiter
// reaches it weakly, so the process-wide record never keeps the timer (which
// belongs to the runtime) alive.
struct ReadyWait {
    ReadyWait(boost::asio::io_context& io, std::function<void(ReadyOutcome)> d) : timer(io), done(std::move(d)) {}

    boost::asio::steady_timer timer;  // touched under mutex
    std::function<void(ReadyOutcome)> done;
    std::mutex mutex;
    bool decided = false;     // under mutex
    std::uint64_t waiter = 0;  // under mutex
};

}  // namespace

void wait_ready_or_timeout(boost::asio::io_context& io, SplashHandoff& handoff, std::chrono::milliseconds timeout,
                           std::function<void(ReadyOutcome)> done) {
    auto wait = std::make_shared<ReadyWait>(io, std::move(done));
    SplashHandoff* const record = &handoff;
    const auto id = handoff.wait_ready([weak = std::weak_ptr<ReadyWait>(wait), record] {
        const auto held = weak.lock();
        if (!held) {
            // The wait ended with its runtime: the signal stays for a later one.
            record->signal_ready();
            return;
        }
        bool taken = false;
        {
            std::lock_guard woken(held->mutex);
            if (!held->decided) {
                held->decided = taken = true;
                held->timer.cancel();
            }
        }
        // The timer decided first: this signal was not taken and is stored again.
        if (!taken) return record->signal_ready();
        held->done(ReadyOutcome::Ready);
    });
    if (id == 0) return;  // a stored permit answered at once
    std::lock_guard lock(wait->mutex);
    if (wait->decided) return;  // signalled meanwhile
    wait->waiter = id;
    wait->timer.expires_after(timeout);
    wait->timer.async_wait([wait, record](const boost::system::error_code& ec) {
        if (ec) return;
        {
            std::lock_guard timed_out(wait->mutex);
            if (wait->decided) return;
            wait->decided = true;
            // A signal that has already taken the waiter finds the wait decided
            // and stores itself again.
            record->cancel(wait->waiter);
        }
        wait->done(ReadyOutcome::TimedOut);
    });
}

void touch_launch_instant() { (void)SplashHandoff::get(); }

std::uint64_t since_launch_ms() {
    const auto elapsed = std::chrono::steady_clock::now() - SplashHandoff::get().launched_at();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void report_ready(std::string_view source, std::optional<std::uint64_t> since_navigation_ms,
                  std::optional<std::uint64_t> bundle_ms, std::optional<std::uint64_t> i18n_ms) {
    render_mode::process_state().mark_painted();
    log::info(kReadyLogTarget, "splash handoff: frontend reported ready",
              {{"source", source},
               {"since_launch_ms", since_launch_ms()},
               {"since_navigation_ms", timing_text(since_navigation_ms)},
               {"bundle_ms", timing_text(bundle_ms)},
               {"i18n_ms", timing_text(i18n_ms)}});
    SplashHandoff::get().signal_ready();
}

}  // namespace larkspin::ready
