// SQLite's memory from caches kept per thread, on real database files: what
// a workload of every block size writes (statement journals, savepoints rolled
// back, strings grown far past the cached sizes) reads back unchanged; a
// thread's cache stays within its budget; and connections that outlive the
// cache of the thread closing them, or move between threads, still close.
#include "core/db/sqlite_memory.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/db/sqlite.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::db {
namespace {

// Lengths on both sides of the class edges and of the largest cached block.
constexpr std::size_t kLengths[] = {1, 15, 16, 17, 255, 1000, 1024, 1025, 1300, 4000, 4096, 4097, 10'000, 70'000};

std::string value_for(std::int64_t id) {
    const std::size_t length = kLengths[static_cast<std::size_t>(id) % std::size(kLengths)];
    std::string value(length, '\0');
    for (std::size_t i = 0; i < length; ++i) value[i] = static_cast<char>('a' + (id * 31 + i * 7) % 26);
    return value;
}

std::unique_ptr<SqliteConnection> open_file(const std::filesystem::path& file) {
    auto conn = SqliteConnection::open(file);
    if (!conn) ADD_FAILURE() << conn.error().message;
    return conn ? std::move(*conn) : nullptr;
}

// A table whose inserts take statement journals: a trigger and a unique key.
void create_schema(SqliteConnection& conn) {
    ASSERT_TRUE(conn.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT NOT NULL, k TEXT UNIQUE);"
                          "CREATE INDEX t_v ON t (v);"
                          "CREATE TABLE n (id INTEGER PRIMARY KEY, length INTEGER NOT NULL);"
                          "CREATE TRIGGER t_count AFTER INSERT ON t BEGIN"
                          " INSERT INTO n (id, length) VALUES (new.id, length(new.v)); END;"));
}

tl::expected<void, DatabaseError> insert(SqliteConnection& conn, std::int64_t id) {
    auto stmt = conn.prepare("INSERT INTO t (id, v, k) VALUES (?, ?, ?)");
    if (!stmt) return tl::unexpected(stmt.error());
    if (auto b = stmt->bind(1, id); !b) return b;
    if (auto b = stmt->bind(2, value_for(id)); !b) return b;
    if (auto b = stmt->bind(3, "key " + std::to_string(id)); !b) return b;
    return stmt->run();
}

// Rows 0..count-1 written in transactions of 100, every fourth group of ten
// inside a savepoint that is rolled back.
void write_rows(SqliteConnection& conn, std::int64_t count) {
    for (std::int64_t start = 0; start < count; start += 100) {
        ASSERT_TRUE(conn.exec("BEGIN"));
        for (std::int64_t group = start; group < start + 100 && group < count; group += 10) {
            const bool dropped = (group / 10) % 4 == 3;
            if (dropped) {
                ASSERT_TRUE(conn.exec("SAVEPOINT g"));
            }
            for (std::int64_t id = group; id < group + 10 && id < count; ++id) ASSERT_TRUE(insert(conn, id));
            if (dropped) {
                ASSERT_TRUE(conn.exec("ROLLBACK TO g; RELEASE g"));
            }
        }
        ASSERT_TRUE(conn.exec("COMMIT"));
    }
}

bool kept(std::int64_t id) { return (id / 10) % 4 != 3; }

void expect_rows(SqliteConnection& conn, std::int64_t count) {
    auto stmt = conn.prepare("SELECT t.id, t.v, n.length FROM t JOIN n ON n.id = t.id ORDER BY t.id");
    ASSERT_TRUE(stmt);
    std::int64_t expected = 0;
    std::int64_t seen = 0;
    while (true) {
        auto row = stmt->step();
        ASSERT_TRUE(row);
        if (!*row) break;
        while (!kept(expected)) ++expected;
        const std::int64_t id = stmt->column_int64(0);
        ASSERT_EQ(id, expected);
        EXPECT_EQ(stmt->column_text(1).value_or(""), value_for(id)) << "row " << id;
        EXPECT_EQ(stmt->column_int64(2), static_cast<std::int64_t>(value_for(id).size()));
        ++expected;
        ++seen;
    }
    std::int64_t kept_count = 0;
    for (std::int64_t id = 0; id < count; ++id) kept_count += kept(id) ? 1 : 0;
    EXPECT_EQ(seen, kept_count);
}

TEST(SqliteMemoryTest, EveryBlockSizeWrittenAndRolledBackReadsBackUnchanged) {
    test::TempDir dir;
    auto conn = open_file(dir.path() / "memory.db");
    ASSERT_TRUE(conn);
    create_schema(*conn);
    constexpr std::int64_t kRows = 1400;
    write_rows(*conn, kRows);
    expect_rows(*conn, kRows);

    // One string grown by reallocation from a few bytes to megabytes.
    auto total = conn->prepare("SELECT length(group_concat(v, '')), sum(length(v)) FROM t");
    ASSERT_TRUE(total);
    auto row = total->step();
    ASSERT_TRUE(row && *row);
    EXPECT_GT(total->column_int64(0), 4'000'000);
    EXPECT_EQ(total->column_int64(0), total->column_int64(1));

    auto check = conn->prepare("PRAGMA integrity_check");
    ASSERT_TRUE(check);
    auto checked = check->step();
    ASSERT_TRUE(checked && *checked);
    EXPECT_EQ(check->column_text(0).value_or(""), "ok");
}

// A statement inside a transaction that changes far more pages than its
// journal keeps in memory, then fails on its last row: the journal's part on
// file undoes it as fully as the part in memory, and the transaction's earlier
// statement stays.
TEST(SqliteMemoryTest, AFailedStatementWhoseJournalOutgrewMemoryUndoesOnlyItself) {
    test::TempDir dir;
    auto conn = open_file(dir.path() / "spill.db");
    ASSERT_TRUE(conn);
    create_schema(*conn);
    // 3,000 rows of a thousand letters each.
    ASSERT_TRUE(conn->exec("WITH RECURSIVE s(id) AS (SELECT 0 UNION ALL SELECT id + 1 FROM s WHERE id < 2999)"
                           " INSERT INTO t (id, v, k)"
                           " SELECT id, replace(hex(zeroblob(500)), '0', char(97 + id % 26)), 'key ' || id FROM s"));

    ASSERT_TRUE(conn->exec("BEGIN"));
    ASSERT_TRUE(conn->exec("INSERT INTO t (id, v, k) VALUES (9000, 'marker', 'taken')"));
    // Rows go in id order, so the clash with the marker's key comes last, after
    // some six megabytes of changed pages.
    // It fails on that clash, not before: a journal that could not go on in its
    // file failed the statement as a full disk at its first spilled page.
    const auto clashed = conn->exec("UPDATE t SET v = v || '!', k = CASE WHEN id = 2999 THEN 'taken' ELSE k END");
    ASSERT_FALSE(clashed);
    EXPECT_EQ(clashed.error().code, SQLITE_CONSTRAINT_UNIQUE) << clashed.error().message;
    ASSERT_TRUE(conn->exec("COMMIT"));

    auto changed = conn->prepare("SELECT count(*) FROM t WHERE v LIKE '%!'");
    ASSERT_TRUE(changed);
    auto none = changed->step();
    ASSERT_TRUE(none && *none);
    EXPECT_EQ(changed->column_int64(0), 0);
    auto marker = conn->prepare("SELECT count(*) FROM t WHERE k = 'taken'");
    ASSERT_TRUE(marker);
    auto one = marker->step();
    ASSERT_TRUE(one && *one);
    EXPECT_EQ(marker->column_int64(0), 1);
    auto check = conn->prepare("PRAGMA integrity_check");
    ASSERT_TRUE(check);
    auto checked = check->step();
    ASSERT_TRUE(checked && *checked);
    EXPECT_EQ(check->column_text(0).value_or(""), "ok");
}

TEST(SqliteMemoryTest, AThreadKeepsItsCacheWithinTheBudget) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address checker's builds keep SQLite's own allocator";
#endif
    test::TempDir dir;
    std::size_t cached_while_open = 0;
    std::size_t cached_after_close = 0;
    std::thread worker([&] {
        auto conn = open_file(dir.path() / "budget.db");
        if (!conn) return;
        create_schema(*conn);
        write_rows(*conn, 600);
        cached_while_open = sqlite_memory_cached_bytes();
        conn.reset();
        cached_after_close = sqlite_memory_cached_bytes();
    });
    worker.join();
    EXPECT_GT(cached_while_open, 0U);
    EXPECT_LE(cached_while_open, kCachedBytesPerThread);
    EXPECT_LE(cached_after_close, kCachedBytesPerThread);
}

// Statement journals on four threads at once: between statements the process
// keeps one journal's block for the next, not one for each thread that wrote.
TEST(SqliteMemoryTest, TheProcessKeepsOneJournalBlockWhateverTheThreads) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address checker's builds keep SQLite's own allocator";
#endif
    test::TempDir dir;
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i) {
        writers.emplace_back([&dir, i] {
            auto conn = open_file(dir.path() / ("journal" + std::to_string(i) + ".db"));
            if (!conn) return;
            create_schema(*conn);
            write_rows(*conn, 300);
        });
    }
    for (auto& writer : writers) writer.join();
    // The journal's block is its whole in-memory bound, a little over it.
    EXPECT_GE(sqlite_memory_spare_bytes(), kSmallestSpareBlock);
    EXPECT_LE(sqlite_memory_spare_bytes(), 8 * kSmallestSpareBlock);
}

// A connection held by a thread-local that was made before the thread's cache
// is closed after the cache is gone; one opened on a thread is closed on another.
TEST(SqliteMemoryTest, ConnectionsClosedAfterTheCacheOrOnAnotherThreadStillClose) {
    test::TempDir dir;
    const auto file = dir.path() / "threads.db";
    {
        auto conn = open_file(file);
        ASSERT_TRUE(conn);
        create_schema(*conn);
    }

    std::thread outliving([&] {
        thread_local std::unique_ptr<SqliteConnection> held;
        held = open_file(file);
        if (held) write_rows(*held, 200);
    });
    outliving.join();

    std::unique_ptr<SqliteConnection> moved;
    std::thread opener([&] {
        moved = open_file(file);
        ASSERT_TRUE(moved);
        ASSERT_TRUE(insert(*moved, 5000));
    });
    opener.join();
    std::thread closer([&] {
        ASSERT_TRUE(moved);
        ASSERT_TRUE(insert(*moved, 5001));
        moved.reset();
    });
    closer.join();

    auto conn = open_file(file);
    ASSERT_TRUE(conn);
    auto count = conn->prepare("SELECT count(*) FROM t");
    ASSERT_TRUE(count);
    auto row = count->step();
    ASSERT_TRUE(row && *row);
    EXPECT_EQ(count->column_int64(0), 150 + 2);
}

}  // namespace
}  // namespace larkspin::db
