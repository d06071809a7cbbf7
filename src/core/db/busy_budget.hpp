#pragma once
// How long a connection waits for another connection's lock before SQLite reports
// the database busy. The program waits five seconds; a test of a writer that must
// give up (and retry, and give up again) shortens the wait with ScopedBusyBudget
// instead of spending five seconds on every attempt.
#include <chrono>

#include "core/base/shortened_wait.hpp"

namespace larkspin::db {

inline constexpr std::chrono::milliseconds kBusyBudget{5000};

// The wait of a connection that asks for `wanted`: `wanted`, or the shorter
// wait a ScopedBusyBudget holds while one is active. Any thread.
std::chrono::milliseconds busy_budget(std::chrono::milliseconds wanted = kBusyBudget) noexcept;

// Shortens the busy wait of every connection while it lives: the profile busy
// handler reads it at each wait, a pool reads it when it opens a connection (so
// connections already open keep their wait). For tests only; one at a time (a
// second while one is active aborts).
class ScopedBusyBudget {
public:
    explicit ScopedBusyBudget(std::chrono::milliseconds budget);
    ~ScopedBusyBudget();
    ScopedBusyBudget(const ScopedBusyBudget&) = delete;
    ScopedBusyBudget& operator=(const ScopedBusyBudget&) = delete;

private:
    base::ShortenedWait shortened_;
};

}  // namespace larkspin::db
