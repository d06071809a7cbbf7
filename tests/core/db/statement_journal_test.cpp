// One statement that changes a few hundred thousand rows inside a transaction,
// on a real database file: its statement journal outgrows what is kept in
// memory and goes on in a temporary file. SQLite copies the journal there in
// one write of the whole in-memory bound, and the system's file layer takes
// less than 128 KiB in one write, so until the copy went down in pieces every
// such statement failed with "database or disk is full" on a disk with room.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/db/pool.hpp"
#include "core/db/single_value.hpp"
#include "core/db/transaction.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::db {
namespace {

constexpr std::int64_t kRows = 300'000;

std::shared_ptr<Pool> open_pool(const std::filesystem::path& file) {
    auto pool = Pool::open(PoolOptions{.file = file});
    EXPECT_TRUE(pool) << pool.error().message;
    return pool ? *pool : nullptr;
}

// A table shaped like the play queue: a unique position and a text each row
// must hold, so a statement that changes them all may fail halfway, and keeps
// a journal to undo itself.
void fill(Pool& pool) {
    auto conn = pool.acquire();
    ASSERT_TRUE(conn) << conn.error().message;
    ASSERT_TRUE((*conn)->exec("CREATE TABLE item (id INTEGER PRIMARY KEY, position INTEGER NOT NULL UNIQUE, "
                              "note TEXT NOT NULL);"
                              "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < " +
                              std::to_string(kRows - 1) +
                              ") INSERT INTO item (position, note) SELECT x, printf('entry %d', x) FROM n;"));
}

std::int64_t scalar(Pool& pool, const std::string& sql) {
    auto conn = pool.acquire();
    EXPECT_TRUE(conn);
    if (!conn) return -1;
    auto values = int64_column(**conn, sql);
    EXPECT_TRUE(values) << values.error().message;
    return values && values->size() == 1 ? values->front() : -1;
}

struct LargeStatement {
    const char* what;
    const char* sql;
    const char* check;  // a count that is kRows once the statement has run
};

TEST(StatementJournal, OneStatementChangingHundredsOfThousandsOfRowsInATransactionCommits) {
    const LargeStatement cases[] = {
        {"every position moved out of the way", "UPDATE item SET position = position + 1000000000",
         "SELECT COUNT(*) FROM item WHERE position >= 1000000000"},
        {"every row's text rewritten", "UPDATE item SET note = note || '!'",
         "SELECT COUNT(*) FROM item WHERE note LIKE '%!'"},
    };
    test::TempDir dir;
    auto pool = open_pool(dir.path() / "data.db");
    ASSERT_TRUE(pool);
    fill(*pool);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto tx = Transaction::begin(*pool);
        ASSERT_TRUE(tx) << tx.error().message;
        // A statement before it, so the large one runs inside a transaction
        // that has changed pages already.
        ASSERT_TRUE((*tx)->exec("UPDATE item SET note = 'first' WHERE id = 1"));
        const auto ran = (*tx)->exec(c.sql);
        ASSERT_TRUE(ran) << ran.error().message << " (code " << ran.error().code << ")";
        ASSERT_TRUE(tx->commit());
        EXPECT_EQ(scalar(*pool, c.check), kRows);
    }
    EXPECT_EQ(scalar(*pool, "SELECT COUNT(DISTINCT position) FROM item"), kRows);
}

}  // namespace
}  // namespace larkspin::db
