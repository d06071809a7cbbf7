#include "core/db/write_lock.hpp"

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace larkspin {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point busy_clock_base() {
    static const Clock::time_point base = Clock::now();
    return base;
}

std::uint64_t micros_since_base(Clock::time_point t) {
    const auto base = busy_clock_base();
    if (t <= base) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(t - base).count());
}

std::atomic<std::uint64_t> g_writer_waiting_at_us{0};

// One stored permit at most: a signal with nobody waiting is kept for the next wait.
struct WriterWaiting {
    std::mutex mutex;
    std::condition_variable wake;
    bool permit = false;
};

WriterWaiting& writer_waiting() {
    static WriterWaiting signal;
    return signal;
}

}  // namespace

namespace lock_waiters {

std::uint64_t busy_clock_us() { return micros_since_base(Clock::now()); }

std::uint64_t writer_waiting_at_us() { return g_writer_waiting_at_us.load(std::memory_order_relaxed); }

void stamp_writer_waiting() {
    g_writer_waiting_at_us.store(busy_clock_us(), std::memory_order_relaxed);
    auto& signal = writer_waiting();
    {
        std::lock_guard lock(signal.mutex);
        signal.permit = true;
    }
    signal.wake.notify_one();
}

bool wait_for_writer_waiting(std::chrono::milliseconds timeout) {
    auto& signal = writer_waiting();
    std::unique_lock lock(signal.mutex);
    if (!signal.wake.wait_for(lock, timeout, [&] { return signal.permit; })) return false;
    signal.permit = false;
    return true;
}

void yield_to_waiters() {
    using namespace std::chrono_literals;
    const auto start = Clock::now();
    for (;;) {
        std::this_thread::sleep_for(25ms);
        const auto now = Clock::now();
        const auto window_start = now - 150ms;
        const std::uint64_t threshold = micros_since_base(window_start);
        if (writer_waiting_at_us() <= threshold) return;
        if (now - start >= 2s) return;
    }
}

tl::expected<db::Transaction, DatabaseError> begin_write(db::Pool& pool) {
    return write_lock::begin_write(pool, "profile_setting");
}

}  // namespace lock_waiters

namespace write_lock {

tl::expected<void, DatabaseError> touch_table(db::SqliteConnection& tx, std::string_view table) {
    // `table` is one of the program's own fixed table names, never outside input.
    return tx.exec("UPDATE main." + std::string(table) + " SET rowid = rowid WHERE 0");
}

tl::expected<db::Transaction, DatabaseError> begin_write_on(db::PooledConnection conn, std::string_view table) {
    auto tx = db::Transaction::begin(std::move(conn));
    if (!tx) return tl::unexpected(tx.error());
    if (auto touched = touch_table(**tx, table); !touched) {
        (void)tx->rollback();
        return tl::unexpected(touched.error());
    }
    return tx;
}

tl::expected<db::Transaction, DatabaseError> begin_write(db::Pool& pool, std::string_view table) {
    auto conn = pool.acquire();
    if (!conn) return tl::unexpected(conn.error());
    return begin_write_on(std::move(*conn), table);
}

}  // namespace write_lock

namespace db {

bool is_busy_or_locked(const DatabaseError& error) {
    if (error.kind != DatabaseError::Kind::Engine || error.code == 0) return false;
    const int low = error.code & 0xFF;
    return low == SQLITE_BUSY || low == SQLITE_LOCKED;
}

}  // namespace db

}  // namespace larkspin
