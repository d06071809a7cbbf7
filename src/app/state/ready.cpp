#include "app/state/ready.hpp"

#include <chrono>
#include <deque>
#include <mutex>
#include <string>

#include "core/logging/log.hpp"
#include "platform/render_mode/render_mode.hpp"

namespace larkspin::ready {
namespace {

constexpr std::string_view kReadyLogTarget = "larkspin_lib::commands::ready";

std::chrono::steady_clock::time_point launch_instant() {
    static const auto instant = std::chrono::steady_clock::now();
    return instant;
}

std::string timing_text(std::optional<std::uint64_t> value) { return value ? std::to_string(*value) : "absent"; }

}  // namespace

struct Notifier::Impl {
    std::mutex mutex;
    bool permit = false;
    std::uint64_t next_id = 1;
    std::deque<std::pair<std::uint64_t, Waiter>> waiters;
};

Notifier::Notifier() : impl_(std::make_unique<Impl>()) {}
Notifier::~Notifier() = default;

std::uint64_t Notifier::wait_ready(Waiter waiter) {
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

bool Notifier::cancel(std::uint64_t id) {
    std::lock_guard lock(impl_->mutex);
    for (auto it = impl_->waiters.begin(); it != impl_->waiters.end(); ++it) {
        if (it->first == id) {
            impl_->waiters.erase(it);
            return true;
        }
    }
    return false;
}

void Notifier::notify() {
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

Notifier& process_notifier() {
    static Notifier notifier;
    return notifier;
}

void touch_launch_instant() { (void)launch_instant(); }

std::uint64_t since_launch_ms() {
    const auto elapsed = std::chrono::steady_clock::now() - launch_instant();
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
    process_notifier().notify();
}

}  // namespace larkspin::ready
