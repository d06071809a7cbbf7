#include "core/db/write_lock.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "core/base/program_stop.hpp"

namespace larkspin {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point busy_clock_base() {
    static const Clock::time_point kBusyClockBase = Clock::now();
    return kBusyClockBase;
}

std::uint64_t micros_since_base(Clock::time_point t) {
    const auto base = busy_clock_base();
    if (t <= base) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(t - base).count());
}

std::atomic<std::uint64_t> WRITER_WAITING_AT_US{0};

// Every stamp of a waiting writer wakes the writers that are giving way, so each
// of them sees the newest stamp as soon as it is made.
struct WriterWaiting {
    std::mutex mutex;
    std::condition_variable stamped;
    // Called under `mutex` after each stamp, so a listener that is gone is
    // never called.
    std::vector<std::pair<std::uint64_t, std::function<void()>>> listeners;
    std::uint64_t next_listener = 1;
};

WriterWaiting& writer_waiting() {
    // Never destroyed: a connection still waiting for the lock at exit finds it.
    static auto* const WRITER_WAITING = new WriterWaiting;
    return *WRITER_WAITING;
}

constexpr auto kYieldAtLeast = std::chrono::milliseconds(25);
constexpr auto kQuietWindow = std::chrono::milliseconds(150);
constexpr auto kYieldAtMost = std::chrono::seconds(2);

// When the yield that began at `start` ends: 150 ms after the latest stamp (0:
// none was ever made), but no sooner than 25 ms and no later than 2 s after `start`.
Clock::time_point yield_end(Clock::time_point start, std::uint64_t stamp_us) {
    if (stamp_us == 0) return start + kYieldAtLeast;
    const auto after_stamp = busy_clock_base() + std::chrono::microseconds(stamp_us) + kQuietWindow;
    return std::min(std::max(start + kYieldAtLeast, after_stamp), start + kYieldAtMost);
}

}  // namespace

namespace lock_waiters {

std::uint64_t busy_clock_us() { return micros_since_base(Clock::now()); }

std::uint64_t writer_waiting_at_us() { return WRITER_WAITING_AT_US.load(std::memory_order_relaxed); }

void stamp_writer_waiting() {
    auto& signal = writer_waiting();
    {
        // Stamped under the lock, so a yield between its check and its wait cannot miss it.
        std::lock_guard lock(signal.mutex);
        WRITER_WAITING_AT_US.store(busy_clock_us(), std::memory_order_relaxed);
        for (const auto& [id, on_stamp] : signal.listeners) on_stamp();
    }
    signal.stamped.notify_all();
}

StampListener::StampListener(std::function<void()> on_stamp) {
    auto& signal = writer_waiting();
    std::lock_guard lock(signal.mutex);
    id_ = signal.next_listener++;
    signal.listeners.emplace_back(id_, std::move(on_stamp));
}

StampListener::~StampListener() {
    auto& signal = writer_waiting();
    std::lock_guard lock(signal.mutex);
    std::erase_if(signal.listeners, [this](const auto& listener) { return listener.first == id_; });
}

void yield_to_waiters() {
    auto& signal = writer_waiting();
    const auto start = Clock::now();
    // The program's exit ends the pause (up to 2 s) at once: the writer giving
    // way is about to stop, and so are those it gives way to.
    const std::stop_callback on_exit(base::program_stop_token(), [&signal] {
        { const std::lock_guard wake(signal.mutex); }
        signal.stamped.notify_all();
    });
    std::unique_lock lock(signal.mutex);
    for (;;) {
        if (base::program_stop_requested()) return;
        const auto end = yield_end(start, writer_waiting_at_us());
        if (Clock::now() >= end) return;
        signal.stamped.wait_until(lock, end);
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
