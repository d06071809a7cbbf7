/*
 * Fans a list of requests out to the call pool and hands the outcomes back in order of arrival.
 * fan_out makes one slot per request in a Shared block, then queues one job per slot; each job
 * asks the host and delivers its outcome under the slot's index. The reader's next() takes
 * delivered outcomes and itself produces the time-outs, since no timer thread exists. A slot's
 * done flag, guarded by the Shared mutex, lets just one outcome per request through, whichever
 * side sets it first.
 */
#include "core/plugins/enricher_calls.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>

#include "core/base/clock.hpp"
#include "core/base/exception_text.hpp"
#include "core/plugins/call_pool.hpp"

namespace larkspin::plugins {

namespace {

constexpr std::string_view kCallThreadsStopped = "plug-in call threads stopped";

// `limit` after `start_ms` on the program's monotonic clock, or none when that
// instant cannot be represented.
std::optional<std::int64_t> deadline_after(std::int64_t start_ms, std::chrono::milliseconds limit) {
    std::int64_t at = 0;
    // A negative limit or an overflowing sum gives no deadline, and such a call is waited for
    // without a time limit of its own. A start of 1000 with a limit of 20000 gives 21000.
    if (limit.count() < 0 || __builtin_add_overflow(start_ms, static_cast<std::int64_t>(limit.count()), &at))
        return std::nullopt;
    return at;
}

}  // namespace

// Written by the call threads, read by the fan-out's owner.
struct EnricherFanOut::Shared {
    struct Slot {
        std::string plugin_id;
        std::optional<std::int64_t> deadline;  // monotonic ms
        // Stays empty when the pool refused the job.
        std::optional<std::uint64_t> ticket;
        bool done = false;  // its outcome is in `ready` or was handed out
    };

    std::mutex mutex;
    std::condition_variable arrived;
    // One per request, at the request's index.
    std::vector<Slot> slots;
    std::deque<EnricherOutcome> ready;

    // The first outcome of a request counts; a result after its time-out is dropped.
    void deliver(EnricherOutcome outcome) {
        {
            std::lock_guard lock(mutex);
            auto& slot = slots.at(outcome.index);
            if (slot.done) return;
            slot.done = true;
            ready.push_back(std::move(outcome));
        }
        arrived.notify_all();
    }
};

EnricherFanOut::EnricherFanOut(std::shared_ptr<Shared> shared, std::weak_ptr<PluginCallPool> pool)
    : shared_(std::move(shared)), pool_(std::move(pool)) {}

EnricherFanOut::EnricherFanOut(EnricherFanOut&&) noexcept = default;

EnricherFanOut::~EnricherFanOut() {
    // A moved-from fan-out has no shared state, and its calls now belong to the new owner, so it
    // must not cancel them.
    if (!shared_) return;
    auto pool = pool_.lock();
    if (!pool) return;
    std::vector<std::uint64_t> tickets;
    {
        std::lock_guard lock(shared_->mutex);
        // A call that timed out while waiting for its plug-in is still queued.
        for (const auto& slot : shared_->slots) {
            // Finished and running calls are listed too; cancel finds no queued job for their
            // tickets and changes nothing.
            if (slot.ticket) tickets.push_back(*slot.ticket);
        }
    }
    for (const auto ticket : tickets) pool->cancel(ticket);
}

std::optional<EnricherOutcome> EnricherFanOut::next(std::optional<std::int64_t> stop_at_ms) {
    if (!shared_) return std::nullopt;
    std::unique_lock lock(shared_->mutex);
    for (;;) {
        // Looked at before any clock, so an answer that has already arrived is returned even when
        // its deadline or the stop time has passed.
        if (!shared_->ready.empty()) {
            auto outcome = std::move(shared_->ready.front());
            shared_->ready.pop_front();
            return outcome;
        }
        Shared::Slot* earliest = nullptr;
        std::size_t earliest_index = 0;
        bool waiting = false;
        for (std::size_t i = 0; i < shared_->slots.size(); ++i) {
            auto& slot = shared_->slots[i];
            if (slot.done) continue;
            waiting = true;
            // The strict comparison keeps the lowest index among equal deadlines, so calls that
            // expire together are reported one per next(), in request order.
            if (slot.deadline && (!earliest || *slot.deadline < *earliest->deadline)) {
                earliest = &slot;
                earliest_index = i;
            }
        }
        if (!waiting) return std::nullopt;
        const std::int64_t now = clock::monotonic_ms();
        // Comes before the time-out check: when both are due, next() returns none and the slot
        // stays open for a later next().
        if (stop_at_ms && *stop_at_ms <= now) return std::nullopt;
        if (earliest && *earliest->deadline <= now) {
            // From here on deliver drops whatever this call still answers.
            earliest->done = true;
            return EnricherOutcome{earliest_index, earliest->plugin_id, EnricherOutcome::TimedOut{}};
        }
        std::optional<std::int64_t> wake = stop_at_ms;
        // Sleeps until the nearer of the two instants: a stop at 5000 and a deadline at 21000 wake
        // it at 5000. The loop then decides everything afresh, so an early wake-up does no harm.
        if (earliest && (!wake || *earliest->deadline < *wake)) wake = earliest->deadline;
        if (wake)
            clock::wait_until_monotonic(shared_->arrived, lock, *wake);
        else
            shared_->arrived.wait(lock);
    }
}

EnricherCalls::EnricherCalls(std::shared_ptr<EnricherHost> host, Options options)
    : host_(std::move(host)), limit_(options.limit), pool_(std::make_shared<PluginCallPool>()) {}

EnricherCalls::~EnricherCalls() = default;

tl::expected<std::vector<std::string>, std::string> EnricherCalls::enabled_plugins(
    std::string_view world, std::optional<std::string_view> function) {
    return host_->enabled_plugins(world, function);
}

EnricherFanOut EnricherCalls::fan_out(std::vector<EnricherRequest> requests) {
    auto shared = std::make_shared<EnricherFanOut::Shared>();
    // Read once, so every request of this fan-out gets the same deadline.
    const auto start = clock::monotonic_ms_rounded_up();
    // All slots must exist before the first submit: a job may deliver at once, and it finds its
    // slot by index.
    for (const auto& request : requests) {
        shared->slots.push_back(EnricherFanOut::Shared::Slot{request.plugin_id, deadline_after(start, limit_), {}});
    }
    for (std::size_t index = 0; index < requests.size(); ++index) {
        // Copied first, because the request is moved into run below while abandon and the refusal
        // path still need the id.
        const std::string plugin_id = requests[index].plugin_id;
        // Shares ownership of the host and the slots, so a call that outlives the fan-out still
        // has both.
        auto run = [host = host_, request = std::move(requests[index]), shared, index] {
            EnricherOutcome outcome{index, request.plugin_id, EnricherOutcome::TimedOut{}};
            try {
                auto answer = host->call_enricher(request);
                if (answer)
                    outcome.result = EnricherOutcome::Answered{std::move(*answer)};
                else
                    outcome.result = EnricherOutcome::Failed{std::move(answer.error())};
            } catch (...) {
                // The pool requires that run does not throw, so an exception becomes an outcome
                // here.
                outcome.result = EnricherOutcome::Panicked{base::exception_text(std::current_exception())};
            }
            shared->deliver(std::move(outcome));
        };
        auto abandon = [shared, index, plugin_id] {
            shared->deliver(EnricherOutcome{index, plugin_id, EnricherOutcome::JoinFailed{std::string(kCallThreadsStopped)}});
        };
        // The ticket is recorded under the lock so that a call finishing at once
        // cannot race the record.
        std::lock_guard lock(shared->mutex);
        // Takes the pool's mutex while holding the shared one. That order is sound because the
        // pool calls run and abandon with its own mutex released.
        auto ticket = pool_->submit(PluginCallPool::Job{plugin_id, std::move(run), abandon});
        if (ticket) {
            shared->slots[index].ticket = *ticket;
        } else if (!shared->slots[index].done) {
            // A refused job has neither function called, so the outcome is stored here; deliver
            // would lock the mutex already held. No notify is needed, as nobody can be waiting
            // yet.
            shared->slots[index].done = true;
            shared->ready.push_back(
                EnricherOutcome{index, plugin_id, EnricherOutcome::JoinFailed{std::string(kCallThreadsStopped)}});
        }
    }
    return EnricherFanOut(std::move(shared), pool_);
}

}  // namespace larkspin::plugins
