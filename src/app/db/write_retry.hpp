#pragma once
// The write retry of the enrichment engine, the tag workshop and the review
// commands: one transaction per write, begun, filled and committed again from
// the start while SQLite answers busy or locked, at most six times with pauses
// of 50, 100, 200, 400 and 800 ms between the attempts (doubling, capped at
// 2 s). Blocking; the pauses go through the program's replaceable sleep.
#include <algorithm>
#include <chrono>
#include <type_traits>
#include <utility>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/base/clock.hpp"
#include "core/base/error.hpp"
#include "core/db/pool.hpp"
#include "core/db/sqlite.hpp"
#include "core/db/transaction.hpp"

namespace larkspin::write_retry {

inline constexpr int kWriteAttempts = 6;
inline constexpr std::chrono::milliseconds kFirstBusyPause{50};
inline constexpr std::chrono::milliseconds kMaxBusyPause{2000};

// A busy or locked database error, held directly or through the core error.
bool is_busy_or_locked(const AppError& error);
bool is_busy_or_locked(const DatabaseError& error);

// Runs `attempt` (returning a tl::expected whose error is an AppError or a
// DatabaseError) again while it fails busy or locked; its first success or its
// last error.
template <class Attempt>
auto retry_on_busy(Attempt&& attempt) -> std::invoke_result_t<Attempt&> {
    auto pause = kFirstBusyPause;
    for (int number = 1;; ++number) {
        auto result = attempt();
        if (result || number >= kWriteAttempts || !is_busy_or_locked(result.error())) return result;
        clock::sleep_for(pause);
        pause = std::min(pause * 2, kMaxBusyPause);
    }
}

namespace detail {
// BEGIN with the write lock taken at once, so the wait for it is the retry's.
tl::expected<db::Transaction, DatabaseError> begin_write(db::Pool& pool);
}  // namespace detail

// `operation` (a SqliteConnection& to a tl::expected with a DatabaseError) in one
// transaction on `pool`, under retry_on_busy, with `before_each` run before every
// attempt; the last error as a database error of the application.
template <class Operation, class BeforeEach>
auto write_retrying(db::Pool& pool, Operation&& operation, BeforeEach&& before_each)
    -> tl::expected<typename std::invoke_result_t<Operation&, db::SqliteConnection&>::value_type, AppError> {
    using Value = typename std::invoke_result_t<Operation&, db::SqliteConnection&>::value_type;
    auto written = retry_on_busy([&]() -> tl::expected<Value, DatabaseError> {
        before_each();
        auto tx = detail::begin_write(pool);
        if (!tx) return tl::unexpected(std::move(tx.error()));
        auto value = operation(**tx);
        if (!value) return tl::unexpected(std::move(value.error()));
        if (auto committed = tx->commit(); !committed) return tl::unexpected(std::move(committed.error()));
        return value;
    });
    if (!written) return tl::unexpected(AppError(std::move(written.error())));
    if constexpr (std::is_void_v<Value>)
        return {};
    else
        return std::move(*written);
}

// The review commands' and the tag workshop's write: on the pool whose lease the
// caller already holds, with no wait for anything between the attempts.
template <class Operation>
auto write_on_pool(db::Pool& pool, Operation&& operation) {
    return write_retrying(pool, operation, [] {});
}

}  // namespace larkspin::write_retry
