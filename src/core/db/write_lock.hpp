#pragma once
// Taking a profile database's write lock at the start of a transaction, and the
// waiting-writer stamp that lets long batch writers give way to others.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include <tl/expected.hpp>

#include "core/db/pool.hpp"
#include "core/db/transaction.hpp"
#include "core/base/error.hpp"

namespace larkspin::write_lock {

// BEGIN, then a no-op UPDATE on `table` (a fixed name of our own rowid table, never
// outside input) so the wait for the lock happens here, before anything is read.
// On failure nothing stays open and the connection is back in its pool.
tl::expected<db::Transaction, DatabaseError> begin_write(db::Pool& pool, std::string_view table);
tl::expected<db::Transaction, DatabaseError> begin_write_on(db::PooledConnection conn, std::string_view table);
tl::expected<void, DatabaseError> touch_table(db::SqliteConnection& tx, std::string_view table);

}  // namespace larkspin::write_lock

namespace larkspin::lock_waiters {

// begin_write on "profile_setting".
tl::expected<db::Transaction, DatabaseError> begin_write(db::Pool& pool);

// Gives way to writers waiting for the lock (call it with no transaction open):
// blocks until no connection has waited for the lock within the last 150 ms,
// woken by each new wait, but at least 25 ms and at most 2 s; at once once the
// program's stop is raised (base::program_stop_token).
void yield_to_waiters();

// Microseconds from the busy clock's base to the latest lock wait of any profile
// connection; 0 when none has waited.
std::uint64_t writer_waiting_at_us();
// Records a lock wait now and wakes yield_to_waiters (the busy handler calls it
// before each sleep).
void stamp_writer_waiting();
// Microseconds since the busy clock's base (set at first use).
std::uint64_t busy_clock_us();

// Calls `on_stamp` right after each lock wait is recorded, on the waiting
// connection's thread, from construction until destruction: how a writer that
// waits for something else as well learns of a waiting writer without polling.
// `on_stamp` must return quickly and take no database lock.
class StampListener {
public:
    explicit StampListener(std::function<void()> on_stamp);
    // Once it returns, `on_stamp` is not running and is never called again.
    ~StampListener();
    StampListener(const StampListener&) = delete;
    StampListener& operator=(const StampListener&) = delete;

private:
    std::uint64_t id_ = 0;
};

}  // namespace larkspin::lock_waiters

namespace larkspin::db {

// True for errors SQLite reported as busy or locked (low byte 5 or 6): worth a retry.
bool is_busy_or_locked(const DatabaseError& error);

}  // namespace larkspin::db
