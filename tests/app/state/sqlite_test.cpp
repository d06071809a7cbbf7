/*
 * Exercises the SQLite connection wrapper on real files: the settings of a fresh connection,
 * binding and reading back values, and the errors that come back. Each test opens a database in
 * its own temporary folder, so no state passes between them. Plain SQL goes through exec, SQL with
 * bound values through execute, and rows are read by prepare followed by step.
 */
#include "core/db/sqlite.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "support/temp_dir.hpp"

namespace larkspin::db {
namespace {

// First column of the first row as text, with NULL shown as "<null>". step() answers in two
// layers: the outer one says whether it failed, the inner one whether there is a row.
std::string query_text(SqliteConnection& conn, std::string_view sql) {
    auto stmt = conn.prepare(sql);
    EXPECT_TRUE(stmt) << stmt.error().message;
    auto row = stmt->step();
    EXPECT_TRUE(row && *row);
    return stmt->column_text(0).value_or("<null>");
}

TEST(Sqlite, OpensInWalModeWithForeignKeysAndABusyTimeout) {
    test::TempDir tmp;
    auto conn = SqliteConnection::open(tmp.path() / "x.db");
    ASSERT_TRUE(conn) << conn.error().message;
    EXPECT_EQ(query_text(**conn, "PRAGMA journal_mode"), "wal");
    // SQLite keeps this switch per connection, not in the file, so every open has to set it. WAL
    // mode is stored in the file.
    EXPECT_EQ(query_text(**conn, "PRAGMA foreign_keys"), "1");
    EXPECT_EQ(query_text(**conn, "PRAGMA busy_timeout"), "5000");
    EXPECT_EQ(sqlite_library_version(), std::string_view(sqlite3_libversion()));
}

TEST(Sqlite, ValuesAreBoundNotSpliced) {
    test::TempDir tmp;
    auto conn = std::move(*SqliteConnection::open(tmp.path() / "x.db"));
    ASSERT_TRUE(conn->exec("CREATE TABLE t (k TEXT PRIMARY KEY, n INTEGER, r REAL, z TEXT)"));
    // Spliced into the statement, this text would end the literal and drop the table. Bound, it is
    // stored and read back character for character.
    const std::string hostile = "x'); DROP TABLE t; --";
    ASSERT_TRUE(conn->execute("INSERT INTO t (k, n, r, z) VALUES (?, ?, ?, NULL)", hostile, 42, 1.5));
    ASSERT_TRUE(conn->execute("INSERT INTO t (k, n, r, z) VALUES (?, ?, ?, ?)", "b", std::int64_t{-7}, 0.0, "z"));

    auto stmt = conn->prepare("SELECT k, n, r, z FROM t ORDER BY n DESC");
    ASSERT_TRUE(stmt);
    ASSERT_TRUE(*stmt->step());
    EXPECT_EQ(stmt->column_text(0), hostile);
    EXPECT_EQ(stmt->column_int64(1), 42);
    EXPECT_EQ(stmt->column_double(2), 1.5);
    EXPECT_TRUE(stmt->column_is_null(3));
    EXPECT_EQ(stmt->column_text(3), std::nullopt);
    ASSERT_TRUE(*stmt->step());
    EXPECT_EQ(stmt->column_int64(1), -7);
    // The third step succeeds but holds false: the two rows are used up.
    EXPECT_FALSE(*stmt->step());
}

TEST(Sqlite, ErrorsCarrySqlitesMessage) {
    test::TempDir tmp;
    auto conn = std::move(*SqliteConnection::open(tmp.path() / "x.db"));
    ASSERT_TRUE(conn->exec("CREATE TABLE t (k TEXT PRIMARY KEY)"));

    // SQLite compiles the text in prepare, so a syntax error shows before any step.
    const auto bad = conn->prepare("SELEC 1");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "near \"SELEC\": syntax error");

    ASSERT_TRUE(conn->execute("INSERT INTO t (k) VALUES (?)", "a"));
    const auto dup = conn->execute("INSERT INTO t (k) VALUES (?)", "a");
    ASSERT_FALSE(dup);
    EXPECT_EQ(dup.error().message, "UNIQUE constraint failed: t.k");
    // This is the extended code, which tells a primary-key clash from other constraint failures.
    EXPECT_EQ(dup.error().code, SQLITE_CONSTRAINT_PRIMARYKEY);

    const auto exec = conn->exec("CREATE TABLE t (k TEXT)");
    ASSERT_FALSE(exec);
    EXPECT_EQ(exec.error().message, "table t already exists");

    // SQLite creates a missing database file but not a missing parent folder.
    const auto open = SqliteConnection::open(tmp.path() / "missing" / "x.db");
    ASSERT_FALSE(open);
    EXPECT_EQ(open.error().message, "unable to open database file");
}

}  // namespace
}  // namespace larkspin::db
