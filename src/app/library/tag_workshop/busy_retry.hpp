#pragma once
// The workshop's retry of a database step that SQLite refused as busy or
// locked: at most six runs, with pauses of 50, 100, 200, 400 and 800 ms between
// them (doubling, capped at 2 s). Blocking; the pauses go through the program's
// replaceable sleep.
#include <algorithm>
#include <chrono>
#include <type_traits>

#include "app/base/error.hpp"
#include "core/base/clock.hpp"
#include "core/base/error.hpp"

namespace larkspin::tag_workshop {

inline constexpr int kBusyAttempts = 6;
inline constexpr std::chrono::milliseconds kBusyFirstDelay{50};
inline constexpr std::chrono::milliseconds kBusyMaxDelay{2000};

// A busy or locked database error, held directly or through the core error.
bool is_busy_or_locked(const AppError& error);
bool is_busy_or_locked(const DatabaseError& error);

// Runs `op` (returning a tl::expected whose error is an AppError or a
// DatabaseError) again while it fails busy or locked, up to kBusyAttempts runs;
// answers its first success or its last error.
template <class Op>
auto with_busy_retry(Op&& op) -> std::invoke_result_t<Op&> {
    auto delay = kBusyFirstDelay;
    for (int attempt = 1;; ++attempt) {
        auto result = op();
        if (result || attempt >= kBusyAttempts || !is_busy_or_locked(result.error())) return result;
        clock::sleep_for(delay);
        delay = std::min(delay * 2, kBusyMaxDelay);
    }
}

}  // namespace larkspin::tag_workshop
