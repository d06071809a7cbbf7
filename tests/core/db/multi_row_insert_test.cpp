// Several rows to one INSERT, on a real database file: every row of any count
// (none, part of a statement, whole statements and a remainder) goes in with
// its values in its place, and the row trigger sees them in the order given.
#include "core/db/multi_row_insert.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/db/sqlite.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::db {
namespace {

const MultiRowInsert<4> kInsertPairs{"INSERT INTO pair (a, b) VALUES ", "(?, ?)"};

std::vector<std::string> column_texts(SqliteConnection& conn, std::string_view sql) {
    std::vector<std::string> out;
    auto stmt = conn.prepare(sql);
    if (!stmt) return {"prepare failed"};
    while (true) {
        auto row = stmt->step();
        if (!row) return {"step failed"};
        if (!*row) break;
        out.push_back(stmt->column_text(0).value_or("NULL"));
    }
    return out;
}

TEST(MultiRowInsertTest, EveryCountGoesInWholeAndInOrder) {
    EXPECT_EQ(kInsertPairs.text(1), "INSERT INTO pair (a, b) VALUES (?, ?)");
    EXPECT_EQ(kInsertPairs.text(3), "INSERT INTO pair (a, b) VALUES (?, ?), (?, ?), (?, ?)");

    test::TempDir dir;
    auto conn = SqliteConnection::open(dir.path() / "rows.db");
    ASSERT_TRUE(conn) << conn.error().message;
    ASSERT_TRUE((*conn)->exec("CREATE TABLE pair (id INTEGER PRIMARY KEY, a INTEGER NOT NULL, b TEXT NOT NULL);"
                              "CREATE TABLE seen (id INTEGER PRIMARY KEY, what TEXT NOT NULL);"
                              "CREATE TRIGGER pair_seen AFTER INSERT ON pair BEGIN"
                              " INSERT INTO seen (what) VALUES (new.a || ':' || new.b); END;"));
    for (const std::size_t count : {0U, 1U, 3U, 4U, 5U, 9U}) {
        ASSERT_TRUE((*conn)->exec("DELETE FROM pair; DELETE FROM seen"));
        std::vector<std::string> expected;
        auto inserted = insert_rows(**conn, kInsertPairs, count, [&](SqliteStatement& stmt, int& index, std::size_t row) {
            const auto a = static_cast<std::int64_t>(row * 10);
            const std::string b = "row " + std::to_string(row);
            expected.push_back(std::to_string(a) + ":" + b);
            return stmt.bind_all_from(index, a, b);
        });
        ASSERT_TRUE(inserted) << count;
        EXPECT_EQ(column_texts(**conn, "SELECT a || ':' || b FROM pair ORDER BY id"), expected) << count;
        EXPECT_EQ(column_texts(**conn, "SELECT what FROM seen ORDER BY id"), expected) << count;
    }
}

}  // namespace
}  // namespace larkspin::db
