/*
 * Brings one database up to a migration set over a single connection. run creates the bookkeeping
 * table, refuses a database with a half-done row or a version the set lacks, and only then walks
 * the set, comparing the checksum of recorded migrations and handing pending ones to apply. apply
 * commits each script together with its bookkeeping row, so the table and the schema agree after a
 * failure, and a later run continues with what is still unrecorded.
 */
#include "app/db/migrator.hpp"

#include <chrono>
#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace larkspin::migrator {

namespace {

constexpr std::string_view kTableExists =
    "SELECT EXISTS (SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = '_sqlx_migrations')";

constexpr std::string_view kCreateTable =
    "CREATE TABLE IF NOT EXISTS _sqlx_migrations (\n"
    "    version BIGINT PRIMARY KEY NOT NULL,\n"
    "    description TEXT NOT NULL,\n"
    "    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
    "    success BOOLEAN NOT NULL,\n"
    "    checksum BLOB NOT NULL,\n"
    "    execution_time BIGINT NOT NULL\n"
    ")";

constexpr std::string_view kFirstDirty =
    "SELECT version FROM _sqlx_migrations WHERE success = 0 ORDER BY version LIMIT 1";

constexpr std::string_view kApplied = "SELECT version, checksum FROM _sqlx_migrations ORDER BY version";

// The row can claim success = 1 before the commit because it shares the script's transaction: if
// anything fails, the rollback removes the row as well.
constexpr std::string_view kInsertApplied =
    "INSERT INTO _sqlx_migrations (version, description, success, checksum, execution_time) "
    "VALUES (?, ?, 1, ?, -1)";

constexpr std::string_view kSetExecutionTime = "UPDATE _sqlx_migrations SET execution_time = ? WHERE version = ?";

MigrationError fail(std::string text) { return MigrationError{std::move(text), std::nullopt}; }

MigrationError db_fail(std::string_view what, const DatabaseError& e) {
    return MigrationError{fmt::format("{}: {}", what, e.message), e};
}

// The script runs inside the BEGIN issued here, so it must not open a transaction of its own;
// SQLite refuses a nested BEGIN.
tl::expected<void, MigrationError> apply(db::SqliteConnection& conn, const migrations::Migration& m) {
    const auto start = std::chrono::steady_clock::now();
    if (auto begun = conn.exec("BEGIN"); !begun) {
        return tl::unexpected(db_fail(fmt::format("while starting migration {}", m.version), begun.error()));
    }
    // The result of ROLLBACK is dropped so that the caller sees the error that caused it. That
    // error is built before the rollback runs.
    const auto rollback_with = [&](MigrationError e) -> tl::expected<void, MigrationError> {
        (void)conn.exec("ROLLBACK");
        return tl::unexpected(std::move(e));
    };
    if (auto ran = conn.exec(m.sql); !ran) {
        return rollback_with(db_fail(fmt::format("while executing migration {}", m.version), ran.error()));
    }
    const std::span<const std::byte> checksum = std::as_bytes(std::span(m.checksum));
    if (auto recorded = conn.execute(kInsertApplied, m.version, m.description, checksum); !recorded) {
        return rollback_with(db_fail(fmt::format("while recording migration {}", m.version), recorded.error()));
    }
    if (auto committed = conn.exec("COMMIT"); !committed) {
        return rollback_with(db_fail(fmt::format("while committing migration {}", m.version), committed.error()));
    }
    // The measured time includes the commit, so it can only be written afterwards, as a separate
    // statement. If that update fails, run stops with an error, but the migration stays applied
    // with execution_time -1, and the next run finds it recorded and skips it.
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    if (auto timed = conn.execute(kSetExecutionTime, static_cast<std::int64_t>(elapsed), m.version); !timed) {
        return tl::unexpected(db_fail(fmt::format("while timing migration {}", m.version), timed.error()));
    }
    return {};
}

}  // namespace

tl::expected<bool, DatabaseError> has_bookkeeping_table(db::SqliteConnection& conn) {
    auto stmt = conn.prepare(kTableExists);
    if (!stmt) return tl::unexpected(stmt.error());
    auto row = stmt->step();
    if (!row) return tl::unexpected(row.error());
    // SELECT EXISTS yields a single row holding 0 or 1, so the answer is in the column, not in
    // whether a row came back.
    return *row && stmt->column_int64(0) != 0;
}

tl::expected<void, MigrationError> run(db::Pool& pool, const migrations::MigrationSet& set) {
    auto conn = pool.acquire();
    if (!conn) return tl::unexpected(db_fail("while taking a connection", conn.error()));
    db::SqliteConnection& c = **conn;

    // Must come before the reads below, which would fail on a new database that has no such table.
    if (auto made = c.exec(kCreateTable); !made) {
        return tl::unexpected(db_fail("while creating the migration table", made.error()));
    }
    {
        auto stmt = c.prepare(kFirstDirty);
        if (!stmt) return tl::unexpected(db_fail("while reading the migration table", stmt.error()));
        auto row = stmt->step();
        if (!row) return tl::unexpected(db_fail("while reading the migration table", row.error()));
        if (*row) {
            return tl::unexpected(fail(fmt::format(
                "migration {} is partially applied; the database must be repaired before it can be migrated",
                stmt->column_int64(0))));
        }
    }

    std::map<std::int64_t, std::vector<std::uint8_t>> applied;
    {
        auto stmt = c.prepare(kApplied);
        if (!stmt) return tl::unexpected(db_fail("while reading the migration table", stmt.error()));
        for (;;) {
            auto row = stmt->step();
            if (!row) return tl::unexpected(db_fail("while reading the migration table", row.error()));
            if (!*row) break;
            applied.emplace(stmt->column_int64(0), stmt->column_blob(1));
        }
    }
    // Checked for all recorded versions before anything is applied, so a database from a build
    // with more migrations is refused without running a pending script.
    for (const auto& [version, checksum] : applied) {
        if (!migrations::find(set, version)) {
            return tl::unexpected(fail(fmt::format(
                "migration {} was previously applied but is missing in the resolved migrations", version)));
        }
    }

    // Checksums are compared as the walk reaches them, and gaps are filled. With versions 1, 2 and
    // 3 in the set and 1 and 3 recorded, 2 is applied after 1 is checked; if 3 then differs, the
    // run stops there and 2 stays applied.
    for (const auto& m : set) {
        const auto recorded = applied.find(m.version);
        if (recorded != applied.end()) {
            if (!std::equal(recorded->second.begin(), recorded->second.end(), m.checksum.begin(), m.checksum.end())) {
                return tl::unexpected(
                    fail(fmt::format("migration {} was previously applied but has been modified", m.version)));
            }
            continue;
        }
        if (auto done = apply(c, m); !done) return done;
    }
    return {};
}

}  // namespace larkspin::migrator
