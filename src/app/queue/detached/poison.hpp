#pragma once
// The mark a detached queue keeps once one of its operations failed half-way
// while holding its lock: the list may be half changed then, so every later
// operation refuses with an error that the caller cannot recover from.
#include <exception>
#include <stdexcept>

namespace larkspin::queue::detached {

// Thrown by every operation of a poisoned queue; never caught by the queue itself.
class SessionPoisoned : public std::runtime_error {
public:
    SessionPoisoned();
};

// Held for the length of one operation, inside the lock: throws at once when the
// queue is already poisoned, and poisons it when the operation leaves by an
// exception (such as a failed copy of an item).
class PoisonGuard {
public:
    explicit PoisonGuard(bool& poisoned);
    ~PoisonGuard();
    PoisonGuard(const PoisonGuard&) = delete;
    PoisonGuard& operator=(const PoisonGuard&) = delete;

private:
    bool& poisoned_;
    int exceptions_at_start_;
};

}  // namespace larkspin::queue::detached
