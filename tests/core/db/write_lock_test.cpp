// The write lock, the busy handler's budget and the waiting-writer stamp, with two
// real connections contending for one database file.
#include "core/db/write_lock.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <future>
#include <thread>

#include "core/db/busy_budget.hpp"
#include "core/db/profile_connection.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::shared_ptr<db::Pool> profile_pool(const test::TempDir& tmp) {
    auto pool = db::Pool::open(profile_db::pool_options(tmp.path() / "data.db", tmp.path() / "app.db"));
    EXPECT_TRUE(pool) << pool.error().message;
    auto conn = (*pool)->acquire();
    EXPECT_TRUE((*conn)->exec("CREATE TABLE IF NOT EXISTS profile_setting (key TEXT PRIMARY KEY, value TEXT)"));
    return *pool;
}

TEST(BusyHandler, BackOffAddsUpToExactlyFiveSeconds) {
    const int table[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    int total = 0;
    int attempt = 0;
    for (; attempt < 12; ++attempt) {
        EXPECT_EQ(profile_db::busy_delay_ms(attempt), table[attempt]) << attempt;
        total += profile_db::busy_delay_ms(attempt);
    }
    for (; profile_db::busy_delay_ms(attempt) > 0; ++attempt) total += profile_db::busy_delay_ms(attempt);
    EXPECT_EQ(total, 5000);
    EXPECT_EQ(profile_db::busy_delay_ms(attempt - 1), 72);  // the last sleep is shortened to land on 5000
    EXPECT_EQ(profile_db::busy_delay_ms(-3), 1);
    EXPECT_EQ(profile_db::busy_delay_ms(1 << 30), 0);  // no overflow for absurd attempt numbers
}

TEST(BusyHandler, AShortenedBudgetEndsTheBackOffEarlyAndOnlyWhileItLives) {
    {
        db::ScopedBusyBudget shortened(50ms);
        int total = 0;
        for (int attempt = 0; profile_db::busy_delay_ms(attempt) > 0; ++attempt) total += profile_db::busy_delay_ms(attempt);
        EXPECT_EQ(total, 50);
        EXPECT_EQ(db::busy_budget(), 50ms);
        EXPECT_EQ(db::busy_budget(20ms), 20ms);  // a pool that asks for less keeps its own wait
    }
    EXPECT_EQ(db::busy_budget(), 5000ms);
    EXPECT_EQ(db::busy_budget(0ms), 0ms);
}

// A writer holding its batch since a moment learns of every busy wait that began
// after that moment, and of none that began before it; a call that gives up
// without sleeping is no wait and moves nothing.
TEST(BusyHandler, EachSleepStampsTheWaitingWriterAndAGiveUpDoesNot) {
    const std::uint64_t since_before = lock_waiters::busy_clock_us();
    std::this_thread::sleep_for(1ms);
    EXPECT_EQ(profile_db::busy_handler(nullptr, 0), 1);
    const std::uint64_t stamp = lock_waiters::writer_waiting_at_us();
    EXPECT_GT(stamp, since_before);
    std::this_thread::sleep_for(1ms);
    const std::uint64_t since_after = lock_waiters::busy_clock_us();
    EXPECT_FALSE(lock_waiters::writer_waiting_at_us() > since_after);

    EXPECT_EQ(profile_db::busy_handler(nullptr, 1 << 20), 0);
    EXPECT_EQ(lock_waiters::writer_waiting_at_us(), stamp);
    std::this_thread::sleep_for(1ms);  // the wait below begins after since_after, not in the same tick
    EXPECT_EQ(profile_db::busy_handler(nullptr, -5), 1);  // a negative call number counts as the first
    EXPECT_GT(lock_waiters::writer_waiting_at_us(), since_after);
}

// A writer that waits for other work as well hears of every recorded lock wait
// while it listens, and of none after.
TEST(BusyHandler, EachRecordedWaitReachesTheListenersOfThatMoment) {
    std::atomic<int> heard{0};
    {
        const lock_waiters::StampListener listener([&heard] { ++heard; });
        EXPECT_EQ(profile_db::busy_handler(nullptr, 0), 1);
        EXPECT_EQ(heard.load(), 1);
        lock_waiters::stamp_writer_waiting();
        EXPECT_EQ(heard.load(), 2);
    }
    EXPECT_EQ(profile_db::busy_handler(nullptr, 0), 1);
    EXPECT_EQ(heard.load(), 2);
}

TEST(WriteLock, SecondWriterWaitsForTheFirst) {
    test::TempDir tmp;
    auto pool = profile_pool(tmp);
    auto first = write_lock::begin_write(*pool, "profile_setting");
    ASSERT_TRUE(first) << first.error().message;
    ASSERT_TRUE((**first).exec("INSERT INTO profile_setting VALUES ('a', '1')"));

    const auto stamp_before = lock_waiters::writer_waiting_at_us();
    auto second = std::async(std::launch::async, [&] {
        auto tx = lock_waiters::begin_write(*pool);
        if (!tx) return std::string("failed: ") + tx.error().message;
        auto stmt = (**tx).prepare("SELECT value FROM profile_setting WHERE key = 'a'");
        std::string seen = *stmt->step() ? *stmt->column_text(0) : "none";
        stmt = (**tx).prepare("SELECT 1");
        (void)tx->commit();
        return seen;
    });
    EXPECT_EQ(second.wait_for(300ms), std::future_status::timeout) << "the second writer must wait";
    EXPECT_GT(lock_waiters::writer_waiting_at_us(), stamp_before) << "waiting stamps the waiting-writer time";
    ASSERT_TRUE(first->commit());
    EXPECT_EQ(second.get(), "1") << "the second writer proceeds after the commit and sees its rows";
}

TEST(WriteLock, GivesUpAfterTheBusyBudget) {
    test::TempDir tmp;
    auto pool = profile_pool(tmp);
    // Another process-like holder: a plain connection outside the pool.
    auto holder = db::SqliteConnection::open(tmp.path() / "data.db");
    ASSERT_TRUE(holder);
    ASSERT_TRUE((*holder)->exec("BEGIN IMMEDIATE"));
    const auto start = Clock::now();
    auto tx = write_lock::begin_write(*pool, "profile_setting");
    const auto waited = Clock::now() - start;
    ASSERT_FALSE(tx);
    EXPECT_TRUE(db::is_busy_or_locked(tx.error())) << tx.error().code;
    EXPECT_GE(waited, 4900ms);
    // The failed writer left nothing open: its connection is usable at once.
    ASSERT_TRUE((*holder)->exec("COMMIT"));
    auto conn = pool->acquire();
    EXPECT_FALSE((*conn)->in_transaction());
}

TEST(WriteLock, UnknownTableFailsWithoutLeavingATransaction) {
    test::TempDir tmp;
    auto pool = profile_pool(tmp);
    auto tx = write_lock::begin_write(*pool, "no_such_table");
    ASSERT_FALSE(tx);
    EXPECT_NE(tx.error().message.find("no such table"), std::string::npos);
    EXPECT_TRUE(write_lock::begin_write(*pool, "profile_setting"));
}

TEST(WriteLock, BusyOrLockedCodes) {
    const std::pair<DatabaseError, bool> cases[] = {
        {{"busy", 5}, true},
        {{"locked", 6}, true},
        {{"busy snapshot", 517}, true},
        {{"locked shared cache", 262}, true},
        {{"constraint", 19}, false},
        {{"unique", 2067}, false},
        {{"timeout", 0, DatabaseError::Kind::PoolTimedOut}, false},
        {{"decode", 5, DatabaseError::Kind::Decode}, false},
    };
    for (const auto& [error, expected] : cases) EXPECT_EQ(db::is_busy_or_locked(error), expected) << error.message;
}

TEST(YieldToWaiters, ShortWhenNobodyWaitsLongerWhileWritersKeepWaiting) {
    auto start = Clock::now();
    lock_waiters::yield_to_waiters();
    const auto quiet = Clock::now() - start;
    EXPECT_GE(quiet, 25ms);

    std::atomic<bool> stop{false};
    std::atomic<bool> stamped{false};
    std::thread waiter([&] {
        while (!stop) {
            lock_waiters::stamp_writer_waiting();
            stamped = true;
            std::this_thread::sleep_for(10ms);
        }
    });
    // The yield starts once a writer has been seen waiting: a thread that starts
    // late on a loaded machine would otherwise find nobody waiting.
    while (!stamped) std::this_thread::yield();
    start = Clock::now();
    lock_waiters::yield_to_waiters();
    const auto busy = Clock::now() - start;
    stop = true;
    waiter.join();
    EXPECT_GE(busy, 1900ms);
    EXPECT_LT(busy, 3s);
    EXPECT_LT(quiet, busy);
}

}  // namespace
}  // namespace larkspin
