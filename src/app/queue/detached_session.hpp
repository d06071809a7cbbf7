#pragma once
// A play queue that lives only in memory beside the library queue: the companion
// server's play queue, the queue of files opened from outside the library and the
// podcast-episode queue are instances of it. It keeps the list and the current
// position behind one lock, with a generation number that rises by one with every
// install, jump and step, so that a slow start or step can later tell, atomically,
// whether its installation is still the one in place and never undoes a newer one.
//
// Any thread may call every operation: the lock is held only for the copy or the
// update, never across a wait. Items are handed out as copies; no reference into
// the list leaves the lock. When an operation fails half-way (a copy that runs out
// of memory) the queue is poisoned and every later call throws
// detached::SessionPoisoned ("detached session poisoned").
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "app/queue/detached/poison.hpp"
#include "app/queue/detached/step_rule.hpp"
#include "app/queue/queue_track.hpp"

namespace larkspin::queue {

// One installed queue: the items in play order and the current position, which
// may lie at or past the end (then there is no current item).
template <class T>
struct DetachedState {
    std::vector<T> items;
    std::size_t index = 0;

    bool operator==(const DetachedState&) const = default;
};

template <class T>
class DetachedSession {
public:
    using State = DetachedState<T>;
    // A copy of the whole queue; none when no queue is installed.
    using Snapshot = std::optional<State>;

    DetachedSession() = default;
    DetachedSession(const DetachedSession&) = delete;
    DetachedSession& operator=(const DetachedSession&) = delete;

    // Replaces any queue with {items, index} and answers the new generation. An
    // empty list or an index past the end is installed as given.
    std::uint64_t install(std::vector<T> items, std::size_t index) {
        return locked([&] {
            state_ = State{std::move(items), index};
            return bump();
        });
    }

    // Drops any queue; the generation stays.
    void clear() {
        locked([&] { state_.reset(); });
    }

    // True while a queue is installed, also an empty one or one past its end.
    bool is_active() const {
        return locked([&] { return state_.has_value(); });
    }

    // A copy of the item at the stored index; none without a queue or past the end.
    std::optional<T> current() const {
        return locked([&]() -> std::optional<T> { return current_item(); });
    }

    // The stored index (also past the end) while a queue is installed.
    std::optional<std::size_t> current_index() const {
        return locked([&]() -> std::optional<std::size_t> {
            if (!state_) return std::nullopt;
            return state_->index;
        });
    }

    Snapshot snapshot() const {
        return locked([&] { return state_; });
    }

    // Makes min(requested, count - 1) current and answers a copy of that item.
    // Without a queue, or with an empty one, nothing changes and none is answered;
    // otherwise the generation rises even when the index stays.
    std::optional<T> jump_to(std::size_t requested) {
        return locked([&]() -> std::optional<T> {
            if (!state_ || state_->items.empty()) return std::nullopt;
            bump();
            state_->index = std::min(requested, state_->items.size() - 1);
            return current_item();
        });
    }

    // One step under `repeat`. Without a queue: none, generation unchanged.
    // Otherwise the generation rises first; an empty list, or a forward step past
    // the end under repeat off, ends the queue and answers none.
    std::optional<T> step(StepDirection direction, RepeatMode repeat) {
        return locked([&]() -> std::optional<T> {
            if (!state_) return std::nullopt;
            bump();
            const std::size_t count = state_->items.size();
            if (count == 0) {
                state_.reset();
                return std::nullopt;
            }
            const auto next = detached::step_position(state_->index, count, direction, repeat);
            if (!next) {
                state_.reset();
                return std::nullopt;
            }
            state_->index = *next;
            return current_item();
        });
    }

    // When the generation is still `generation`: drops any queue and answers
    // whether one was installed. Otherwise changes nothing and answers false.
    bool end_if_generation(std::uint64_t generation) {
        return locked([&] {
            if (generation_.load() != generation) return false;
            const bool had = state_.has_value();
            state_.reset();
            return had;
        });
    }

    // When a queue is installed and the generation is still `generation`: puts
    // `earlier` in its place (none ends the queue), raises the generation and
    // answers true. Otherwise drops `earlier` and answers false.
    bool restore_if_generation(std::uint64_t generation, Snapshot earlier) {
        return locked([&] {
            if (!state_ || generation_.load() != generation) return false;
            state_ = std::move(earlier);
            bump();
            return true;
        });
    }

    // Runs `read` on the installed queue (or none) under the lock, for callers
    // that need several facts of one moment; `read` must not call back into the
    // session.
    template <class Read>
    auto inspect(Read&& read) const {
        return locked([&] { return read(static_cast<const std::optional<State>&>(state_)); });
    }

private:
    template <class Body>
    auto locked(Body&& body) const {
        std::lock_guard lock(mutex_);
        detached::PoisonGuard guard(poisoned_);
        return body();
    }

    std::uint64_t bump() { return generation_.fetch_add(1) + 1; }

    std::optional<T> current_item() const {
        if (!state_ || state_->index >= state_->items.size()) return std::nullopt;
        return state_->items[state_->index];
    }

    mutable std::mutex mutex_;
    mutable bool poisoned_ = false;  // under mutex_; never cleared
    std::optional<State> state_;     // under mutex_
    // Changed only under mutex_, always by +1; callers only compare values.
    std::atomic<std::uint64_t> generation_{0};
};

}  // namespace larkspin::queue
