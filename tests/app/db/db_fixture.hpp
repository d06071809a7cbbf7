/*
 * Builds and inspects the SQLite databases that migration tests run against. A test opens a pool,
 * migrates it with all or the first few of the fake migrations, and compares the bookkeeping rows
 * before and after. The helpers take a pool and borrow a connection for the length of one call.
 * Database errors are reported as test failures here, so callers get plain values and need no
 * error handling of their own.
 */
#pragma once
// Small databases for the migration tests: a pool on a file in a temp folder,
// a fake migration set, and direct reads of the bookkeeping table.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/db/migration.hpp"
#include "core/db/pool.hpp"
#include "core/db/profile_connection.hpp"

namespace larkspin::test {

// Returns null after recording a failure when the file cannot be opened, so a caller that
// dereferences the result relies on the open having worked.
inline std::shared_ptr<db::Pool> open_pool(const std::filesystem::path& file, std::size_t max = 2) {
    db::PoolOptions options;
    options.file = file;
    options.max_connections = max;
    options.after_connect = [](db::SqliteConnection& c) { return db::prepare_common(c); };
    auto pool = db::Pool::open(std::move(options));
    EXPECT_TRUE(pool) << pool.error().message;
    return pool ? *pool : nullptr;
}

// Three migrations: two tables, then a row.
inline migrations::MigrationSet fake_set() {
    return {
        migrations::make_migration(20260101000000, "first table", "CREATE TABLE a (x INTEGER);\n"),
        migrations::make_migration(20260102000000, "second table", "CREATE TABLE b (y TEXT);\n"),
        migrations::make_migration(20260103000000, "a row", "INSERT INTO a (x) VALUES (7);\n"),
    };
}

// The n lowest versions, as long as the set is in ascending order. n must not exceed the size of
// the set, or the end iterator runs past it.
inline migrations::MigrationSet first(const migrations::MigrationSet& set, std::size_t n) {
    return migrations::MigrationSet(set.begin(), set.begin() + static_cast<std::ptrdiff_t>(n));
}

// The ASSERT leaves only this function: the calling test is marked as failed but carries on.
inline void exec(db::Pool& pool, const std::string& sql) {
    auto done = pool.with_connection([&](db::SqliteConnection& c) { return c.exec(sql); });
    ASSERT_TRUE(done) << done.error().message;
}

inline std::int64_t count(db::Pool& pool, const std::string& sql) {
    auto n = pool.with_connection([&](db::SqliteConnection& c) -> tl::expected<std::int64_t, DatabaseError> {
        auto stmt = c.prepare(sql);
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = stmt->step();
        if (!row) return tl::unexpected(row.error());
        // A query without rows gives -1, which no COUNT can return, so it is not mistaken for a
        // count of 0.
        return *row ? stmt->column_int64(0) : -1;
    });
    EXPECT_TRUE(n) << n.error().message;
    return n ? *n : -1;
}

struct BookRow {
    std::int64_t version;
    std::string description;
    std::string installed_on;
    std::int64_t success;
    std::vector<std::uint8_t> checksum;
    std::int64_t execution_time;
    // Compares the time stamp and the run time too, so equal rows mean that a migration was
    // neither repeated nor recorded anew.
    bool operator==(const BookRow&) const = default;
};

// Ordered by version, so two results can be compared directly. If reading fails part way, the
// failure is recorded and the rows read so far are returned.
inline std::vector<BookRow> bookkeeping(db::Pool& pool) {
    std::vector<BookRow> rows;
    auto done = pool.with_connection([&](db::SqliteConnection& c) -> tl::expected<void, DatabaseError> {
        auto stmt = c.prepare(
            "SELECT version, description, installed_on, success, checksum, execution_time FROM _sqlx_migrations "
            "ORDER BY version");
        if (!stmt) return tl::unexpected(stmt.error());
        while (true) {
            auto row = stmt->step();
            if (!row) return tl::unexpected(row.error());
            // A step that succeeds without a row marks the end of the result.
            if (!*row) return {};
            // The column numbers follow the order of the SELECT above, and the values follow the
            // order of BookRow's fields; all three have to change together. NULL text is read as
            // an empty string.
            rows.push_back({stmt->column_int64(0), stmt->column_text(1).value_or(""), stmt->column_text(2).value_or(""),
                            stmt->column_int64(3), stmt->column_blob(4), stmt->column_int64(5)});
        }
    });
    EXPECT_TRUE(done) << done.error().message;
    return rows;
}

// Records a row directly, as another build might have.
inline void record_row(db::Pool& pool, std::int64_t version, std::span<const std::uint8_t> checksum, int success = 1,
                       std::optional<std::string> installed_on = std::nullopt) {
    auto done = pool.with_connection([&](db::SqliteConnection& c) -> tl::expected<void, DatabaseError> {
        // Lets a test record a row in a database that no migration has touched yet; an existing
        // table is left as it is.
        if (auto made = c.exec("CREATE TABLE IF NOT EXISTS _sqlx_migrations (version BIGINT PRIMARY KEY NOT NULL, "
                               "description TEXT NOT NULL, installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
                               "success BOOLEAN NOT NULL, checksum BLOB NOT NULL, execution_time BIGINT NOT NULL)");
            !made) {
            return made;
        }
        const std::vector<std::uint8_t> sum(checksum.begin(), checksum.end());
        // Without a given time the column is left out of the statement, so its CURRENT_TIMESTAMP
        // default applies. In both forms a row with the same version is replaced.
        if (installed_on) {
            return c.execute("INSERT OR REPLACE INTO _sqlx_migrations (version, description, installed_on, success, "
                             "checksum, execution_time) VALUES (?, 'x', ?, ?, ?, 1)",
                             version, *installed_on, success, sum);
        }
        return c.execute("INSERT OR REPLACE INTO _sqlx_migrations (version, description, success, checksum, "
                         "execution_time) VALUES (?, 'x', ?, ?, 1)",
                         version, success, sum);
    });
    ASSERT_TRUE(done) << done.error().message;
}

// Reads the bytes unchanged, line ends included. A file that cannot be opened gives an empty
// string, the same as an empty file.
inline std::string file_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace larkspin::test
