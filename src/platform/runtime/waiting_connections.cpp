/*
 * Keeps a roster of close callbacks ordered by age and, when a new entry takes it past the limit,
 * removes the oldest and calls its callback. The roster and its places share one state, so a place
 * can still leave after the WaitingConnections object is gone. Leaving and being pushed out both
 * erase the entry under the mutex, so whichever comes first takes the callback and the other finds
 * nothing.
 */
#include "platform/runtime/waiting_connections.hpp"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "core/logging/log.hpp"
#include "platform/runtime/burst_count.hpp"

namespace larkspin::runtime {

struct WaitingConnections::Place::State {
    std::size_t limit;
    std::string log_target;
    std::string what;
    mutable std::mutex mutex;
    std::uint64_t next_id = 0;
    std::map<std::uint64_t, std::function<void()>> waiting;  // by age: the oldest first
    BurstCount pushed_out;
};

WaitingConnections::WaitingConnections(std::size_t limit, std::string_view log_target, std::string_view what)
    : state_(std::make_shared<Place::State>()) {
    // With a limit of 0 every new entry would push itself out at once, so the least is 1.
    state_->limit = limit == 0 ? 1 : limit;
    state_->log_target = log_target;
    state_->what = what;
}

WaitingConnections::Place::Place(Place&& other) noexcept
    : state_(std::exchange(other.state_, nullptr)), id_(other.id_) {}

WaitingConnections::Place& WaitingConnections::Place::operator=(Place&& other) noexcept {
    if (this != &other) {
        // The place held so far must go first; its entry would otherwise stay on the roster with
        // nothing left to remove it.
        leave();
        state_ = std::exchange(other.state_, nullptr);
        id_ = other.id_;
    }
    return *this;
}

void WaitingConnections::Place::leave() {
    if (!state_) return;
    std::function<void()> dropped;  // destroyed outside the lock: it may hold the connection
    {
        std::lock_guard lock(state_->mutex);
        if (const auto it = state_->waiting.find(id_); it != state_->waiting.end()) {
            dropped = std::move(it->second);
            state_->waiting.erase(it);
        }
    }
    state_.reset();
}

WaitingConnections::Place WaitingConnections::enter(std::function<void()> close) {
    std::function<void()> oldest;
    std::optional<std::uint64_t> burst_before;
    std::uint64_t id = 0;
    {
        std::lock_guard lock(state_->mutex);
        id = state_->next_id++;
        state_->waiting.emplace(id, std::move(close));
        // One removal is enough, as each call adds one entry: with limit 2 and ids 0 and 1
        // waiting, id 2 makes three and id 0 goes.
        if (state_->waiting.size() > state_->limit) {
            auto first = state_->waiting.begin();
            oldest = std::move(first->second);
            state_->waiting.erase(first);
            burst_before = state_->pushed_out.note(std::chrono::steady_clock::now());
        }
    }
    if (burst_before)
        log::warn(state_->log_target, "silent connections closed to make room",
                  {{"server", state_->what}, {"limit", state_->limit}, {"previous_burst", *burst_before}});
    // Runs after the lock is released, so the callback may itself leave a place or enter one
    // without deadlock.
    if (oldest) oldest();
    return Place(state_, id);
}

std::size_t WaitingConnections::size() const {
    std::lock_guard lock(state_->mutex);
    return state_->waiting.size();
}

}  // namespace larkspin::runtime
