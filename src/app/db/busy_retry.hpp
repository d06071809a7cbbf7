#pragma once
// Repeating a database write that SQLite refused as busy or locked. Blocks the
// calling thread (a blocking worker) between attempts.
#include <chrono>
#include <type_traits>
#include <utility>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/base/clock.hpp"
#include "core/db/write_lock.hpp"

namespace larkspin::db_busy {

inline constexpr int kBusyAttempts = 5;
inline constexpr std::chrono::milliseconds kBusyStep{200};

// True for an application error that wraps a busy or locked database error.
bool is_busy_error(const AppError& error);
bool is_busy_error(const DatabaseError& error);

// Runs `write`; while it fails busy or locked and fewer than five attempts were
// made, waits 200 ms times the failed attempt's number (200, 400, 600, 800) and
// runs it again. Any other error, or the fifth failure, is returned.
template <class Write, class Sleep = void (*)(std::chrono::milliseconds)>
auto retry_busy(Write&& write, Sleep&& sleep = [](std::chrono::milliseconds d) { clock::sleep_for(d); })
    -> std::invoke_result_t<Write&> {
    for (int attempt = 1;; ++attempt) {
        auto result = write();
        if (result || attempt >= kBusyAttempts || !is_busy_error(result.error())) return result;
        sleep(kBusyStep * attempt);
    }
}

}  // namespace larkspin::db_busy
