#pragma once
// The release radar's two shared steps before and around its writes: let running
// folder scans finish, and repeat a write that SQLite refused as busy or locked.
// Both block the calling thread (a blocking worker).
#include <chrono>
#include <functional>
#include <type_traits>
#include <utility>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/base/clock.hpp"
#include "core/db/write_lock.hpp"

namespace larkspin::release_radar {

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

// Returns once no folder scan runs (the end of the last one wakes it), or when
// `cancelled` answers true; it is asked before and after each wait of at most
// 500 ms. Without `cancelled` only the scans' end ends the wait.
void wait_for_library_scans(const std::function<bool()>& cancelled = {});

}  // namespace larkspin::release_radar
