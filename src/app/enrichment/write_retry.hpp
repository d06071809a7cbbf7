#pragma once
// How the enrichment engine (and the tag workshop, which shares it) writes: one
// transaction per write, begun, filled and committed again from the start while
// SQLite answers busy or locked, at most six times with pauses of 50, 100, 200,
// 400 and 800 ms between the attempts (doubling, capped at 2 s). With the hold
// switch on, every attempt first waits until no folder scan runs. Blocking; the
// pauses go through the program's replaceable sleep.
#include <algorithm>
#include <chrono>
#include <type_traits>
#include <utility>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/enrichment/engine_context.hpp"
#include "core/base/clock.hpp"
#include "core/base/error.hpp"
#include "core/db/sqlite.hpp"
#include "core/db/transaction.hpp"

namespace larkspin::enrichment::engine {

inline constexpr int kWriteAttempts = 6;
inline constexpr std::chrono::milliseconds kFirstBusyPause{50};
inline constexpr std::chrono::milliseconds kMaxBusyPause{2000};
// Between two looks at the scan count and the stop and cancel flags.
inline constexpr std::chrono::milliseconds kScanHoldPoll{250};

// A busy or locked database error, held directly or through the core error.
bool is_busy_or_locked(const AppError& error);
bool is_busy_or_locked(const DatabaseError& error);

// Returns once no folder scan runs, or when the background pass was told to
// stop or cancel; it looks again every 250 ms.
void wait_until_clear();

// Runs `attempt` (returning a tl::expected whose error is an AppError or a
// DatabaseError) again while it fails busy or locked; its first success or its
// last error.
template <class Attempt>
auto retry_on_busy(bool hold, Attempt&& attempt) -> std::invoke_result_t<Attempt&> {
    auto pause = kFirstBusyPause;
    for (int number = 1;; ++number) {
        if (hold) wait_until_clear();
        auto result = attempt();
        if (result || number >= kWriteAttempts || !is_busy_or_locked(result.error())) return result;
        clock::sleep_for(pause);
        pause = std::min(pause * 2, kMaxBusyPause);
    }
}

namespace detail {
tl::expected<db::Transaction, DatabaseError> begin_engine_write(db::Pool& pool);

// `operation` (a SqliteConnection& to a tl::expected with a DatabaseError) in one
// transaction on `pool`, under retry_on_busy with `hold`; the last error as a
// database error of the application.
template <class Operation>
auto write_retrying(bool hold, db::Pool& pool, Operation&& operation)
    -> tl::expected<typename std::invoke_result_t<Operation&, db::SqliteConnection&>::value_type, AppError> {
    using Value = typename std::invoke_result_t<Operation&, db::SqliteConnection&>::value_type;
    auto written = retry_on_busy(hold, [&]() -> tl::expected<Value, DatabaseError> {
        auto tx = detail::begin_engine_write(pool);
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

}  // namespace detail

// write_retrying with the context's hold switch.
template <class Operation>
auto with_write_retry(const EngineContext& context, db::Pool& pool, Operation&& operation) {
    return detail::write_retrying(context.hold, pool, operation);
}

// The review commands' write: on the pool whose lease the caller already holds,
// with the hold switch off (no wait for a folder scan) and no comparison with an
// expected profile.
template <class Operation>
auto write_on_pool(db::Pool& pool, Operation&& operation) {
    return detail::write_retrying(false, pool, operation);
}

// with_write_retry on the context's profile. A profile that is no longer active
// fails at once, unretried.
template <class Operation>
auto profile_write(const EngineContext& context, Operation&& operation)
    -> tl::expected<typename std::invoke_result_t<Operation&, db::SqliteConnection&>::value_type, AppError> {
    auto repo = profile_repo(context);
    if (!repo) return tl::unexpected(std::move(repo.error()));
    return with_write_retry(context, **repo, operation);
}

}  // namespace larkspin::enrichment::engine
