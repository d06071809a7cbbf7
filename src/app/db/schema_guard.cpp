/*
 * Compares the migrations recorded in the database with the set this build ships and refuses the
 * database at the first conflict. Both checks go through with_bookkeeping, which supplies the
 * connection and passes a database that has no bookkeeping table. They divide the work: the first
 * looks at recorded versions the set lacks, the second at the stored checksums of versions it has.
 */
#include "app/db/schema_guard.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "app/db/migration_heal.hpp"
#include "app/db/migrator.hpp"
#include "core/logging/log.hpp"

namespace larkspin::schema_guard {

namespace {

constexpr std::string_view kSchemaGuardLogTarget = "larkspin::schema_guard";

constexpr std::string_view kNewestFirst =
    "SELECT version, CAST(installed_on AS TEXT) FROM _sqlx_migrations ORDER BY version DESC";
constexpr std::string_view kOldestFirst = "SELECT version, checksum FROM _sqlx_migrations ORDER BY version ASC";

// Runs `fn(conn)` when the bookkeeping table exists; passes otherwise.
template <class Fn>
tl::expected<void, AppError> with_bookkeeping(db::Pool& pool, Fn&& fn) {
    // The connection stays leased until `fn` returns, so a statement prepared inside `fn` must not
    // outlive that call.
    auto conn = pool.acquire();
    if (!conn) return tl::unexpected(AppError(conn.error()));
    auto exists = migrator::has_bookkeeping_table(**conn);
    if (!exists) return tl::unexpected(AppError(exists.error()));
    if (!*exists) return {};
    return fn(**conn);
}

}  // namespace

// Walks down from the highest version, so the first one not in the set is the one to report. With
// 1 to 3 shipped and 5, 4, 3 recorded, it names 5.
tl::expected<void, AppError> check_newer_migration(db::Pool& pool, const migrations::MigrationSet& set,
                                                   SchemaScope scope) {
    return with_bookkeeping(pool, [&](db::SqliteConnection& conn) -> tl::expected<void, AppError> {
        auto stmt = conn.prepare(kNewestFirst);
        if (!stmt) return tl::unexpected(AppError(stmt.error()));
        for (;;) {
            auto row = stmt->step();
            if (!row) return tl::unexpected(AppError(row.error()));
            if (!*row) return {};
            const std::int64_t version = stmt->column_int64(0);
            // A known version does not end the walk: with 1, 2, 3 and 5 shipped and 4 also
            // recorded, 5 is skipped and 4 is refused.
            if (migrations::find(set, version)) continue;
            // A NULL date stays empty in the error and is logged as an empty string.
            const std::optional<std::string> installed_on = stmt->column_text(1);
            log::error(kSchemaGuardLogTarget, "database carries a migration this build does not ship — refusing to open it",
                       {{"version", version},
                        {"installed_on", installed_on.value_or("")},
                        {"scope", schema_scope_name(scope)}});
            return tl::unexpected(AppError(AppError::SchemaFromTheFuture{scope, version, installed_on}));
        }
    });
}

tl::expected<void, AppError> check_applied_checksums(db::Pool& pool, const migrations::MigrationSet& set,
                                                     SchemaScope scope) {
    return with_bookkeeping(pool, [&](db::SqliteConnection& conn) -> tl::expected<void, AppError> {
        auto stmt = conn.prepare(kOldestFirst);
        if (!stmt) return tl::unexpected(AppError(stmt.error()));
        for (;;) {
            auto row = stmt->step();
            if (!row) return tl::unexpected(AppError(row.error()));
            if (!*row) return {};
            const std::int64_t version = stmt->column_int64(0);
            const auto* shipped = migrations::find(set, version);
            // Unknown versions are passed over here, so this check accepts a newer database unless
            // check_newer_migration has run too.
            if (!shipped) continue;
            const auto stored = stmt->column_blob(1);
            // The four-iterator form compares lengths as well, so a stored checksum that is empty
            // or too short counts as different and is never read past its end.
            if (std::equal(stored.begin(), stored.end(), shipped->checksum.begin(), shipped->checksum.end())) continue;
            // Tried only after the exact match fails; a checksum that differs by line endings
            // alone is accepted here, and this function leaves it as stored.
            if (migration_heal::matches_line_ending_variant(shipped->sql, stored)) continue;
            log::error(kSchemaGuardLogTarget,
                       fmt::format("migration {} was applied in a form this build does not ship — refusing to open it",
                                   version),
                       {{"version", version}, {"scope", schema_scope_name(scope)}});
            return tl::unexpected(AppError(AppError::SchemaWrittenElsewhere{scope, version}));
        }
    });
}

}  // namespace larkspin::schema_guard
