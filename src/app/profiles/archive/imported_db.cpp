/*
 * Vets an unpacked profile database in two phases, each finished before the next opens the file. A
 * lone connection first compares the recorded migrations with this build's, drops triggers and
 * views foreign to that schema level, and only then repairs checksums. The file is next opened
 * through a pool, its triggers and views are matched against a reference made by running the full
 * migration set in memory, and the stripping comes last. The first error ends the work, and no
 * transaction spans the steps, so a refused file may already be partly changed.
 */
#include "app/profiles/archive/imported_db.hpp"

#include <algorithm>
#include <set>
#include <sstream>

#include "app/db/migrator.hpp"
#include "app/db/profile_db_open.hpp"
#include "app/profiles/archive/migration_compare.hpp"
#include "app/profiles/archive/scrub.hpp"
#include "core/db/pool.hpp"
#include "core/db/profile_connection.hpp"
#include "core/db/row.hpp"
#include "core/db/untrusted.hpp"
#include "core/logging/log.hpp"

namespace larkspin::profiles::archive {

namespace {

constexpr std::string_view kImportCheckLogTarget = "larkspin::commands::profile_io::import";
// The third column is matched by its exact text in SchemaObject's describe, so a change to this
// expression must be made there too.
constexpr std::string_view kSchemaObjects =
    "SELECT type, name, COALESCE(sql, '') FROM sqlite_master WHERE type IN ('trigger', 'view')";
constexpr std::string_view kRepairChecksum = "UPDATE _sqlx_migrations SET checksum = ? WHERE version = ?";

// Equal word for word: runs of white space do not count.
bool same_words(std::string_view a, std::string_view b) {
    // Extraction splits at white space only: "CREATE  VIEW v" equals "CREATE VIEW v" broken over
    // two lines, but "a,b" and "a, b" differ, and so do upper and lower case.
    std::istringstream left{std::string(a)};
    std::istringstream right{std::string(b)};
    std::string x;
    std::string y;
    for (;;) {
        const bool more_left = static_cast<bool>(left >> x);
        const bool more_right = static_cast<bool>(right >> y);
        // One text running out before the other means they differ; both running out in the same
        // round means every word matched, so two empty texts are equal.
        if (more_left != more_right) return false;
        if (!more_left) return true;
        if (x != y) return false;
    }
}

// Matches on type and name alone and leaves the SQL to the caller. The pointer is into `list`, so
// it lasts only while that vector is unchanged; null means no match.
const SchemaObject* find_object(const std::vector<SchemaObject>& list, const SchemaObject& like) {
    const auto it = std::ranges::find_if(list, [&](const SchemaObject& o) { return o.type == like.type && o.name == like.name; });
    return it == list.end() ? nullptr : &*it;
}

// The name comes from the imported file, so it is quoted as an identifier with inner quotes
// doubled: a view named a"b gives DROP VIEW "a""b". Whatever is not a view is taken for a trigger,
// which holds because schema_objects selects just those two types.
std::string drop_statement(const SchemaObject& object) {
    std::string quoted;
    for (const char c : object.name) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return std::string("DROP ") + (object.type == "view" ? "VIEW" : "TRIGGER") + " \"" + quoted + "\"";
}

// Drops each object of the database that `reference` lacks or holds otherwise;
// recreates it this build's way when `recreate` and the reference has it.
tl::expected<void, DatabaseError> drop_foreign_objects(db::SqliteConnection& conn,
                                                       const std::vector<SchemaObject>& reference, bool recreate) {
    // The list is read out in full first, so no query on the schema table is still open while the
    // loop changes the schema.
    auto present = schema_objects(conn);
    if (!present) return tl::unexpected(present.error());
    for (const SchemaObject& object : *present) {
        const SchemaObject* ours = find_object(reference, object);
        if (ours && same_words(ours->sql, object.sql)) continue;
        log::warn(kImportCheckLogTarget, "imported profile: removed from its schema", {{"kind", object.type}});
        if (auto dropped = conn.exec(drop_statement(object)); !dropped) return dropped;
        // Without `recreate`, an object whose SQL differs is simply gone; the later pass over the
        // full reference puts it back if this build still has it.
        if (recreate && ours) {
            if (auto made = conn.exec(ours->sql); !made) return made;
        }
    }
    return {};
}

// Runs after drop_foreign_objects: an object of the right name but other SQL would count as
// present here and be kept.
tl::expected<void, DatabaseError> create_missing_objects(db::SqliteConnection& conn,
                                                         const std::vector<SchemaObject>& reference) {
    auto present = schema_objects(conn);
    if (!present) return tl::unexpected(present.error());
    for (const SchemaObject& object : reference) {
        if (find_object(*present, object)) continue;
        if (auto made = conn.exec(object.sql); !made) return made;
    }
    return {};
}

// This build's migrations that the database records: its schema level.
migrations::MigrationSet level_of(const std::vector<AppliedMigration>& rows) {
    // The rows may come in any order; the result follows the build's own order. With 1, 2, 3
    // shipped and rows 2, 1, the level is 1, 2. Versions the build lacks fall out silently, so the
    // caller refuses those beforehand.
    std::set<std::int64_t> versions;
    for (const AppliedMigration& row : rows) versions.insert(row.version);
    migrations::MigrationSet level;
    for (const migrations::Migration& m : migrations::profile_migrations()) {
        if (versions.contains(m.version)) level.push_back(m);
    }
    return level;
}

AppError newer_refusal(std::int64_t version) {
    return AppError::other("archive contains migration " + std::to_string(version) +
                           " not present in this build — export was produced by a newer Larkspin version");
}

AppError different_sql_refusal(const ChangedSql& drift) {
    return AppError::other("archive was not imported: its migration " + std::to_string(drift.version) + " (" +
                           drift.description +
                           ") was applied with different SQL than the one this build ships — export was produced by "
                           "a different Larkspin build");
}

// The migration check on a connection of its own, with the drop of foreign
// triggers and views before anything writes to the tables.
tl::expected<void, AppError> check_migrations(const std::filesystem::path& db_path,
                                              const std::filesystem::path& app_db) {
    auto conn = db::SqliteConnection::open_existing(db_path);
    if (!conn) return tl::unexpected(AppError(conn.error()));
    // Set before the first query, so that no statement on this connection runs with the file's
    // schema trusted.
    if (auto distrusted = db::distrust_schema(**conn); !distrusted) return tl::unexpected(AppError(distrusted.error()));
    auto rows = applied_migrations(**conn);
    if (!rows) return tl::unexpected(AppError(rows.error()));
    const MigrationDrift comparison = compare_applied(migrations::profile_migrations(), *rows);
    if (const auto* newer = std::get_if<NotInBuild>(&comparison)) return tl::unexpected(newer_refusal(newer->version));
    if (const auto* other = std::get_if<ChangedSql>(&comparison)) return tl::unexpected(different_sql_refusal(*other));
    // Before the first write: a planted trigger on the history table would fire on the repair.
    auto level = reference_objects(level_of(*rows), app_db);
    if (!level) return tl::unexpected(level.error());
    // The comparison is with the file's own level, not the newest: a view from migration 3 that
    // migration 5 redefines still matches here and is left for migration 5 to find.
    if (auto dropped = drop_foreign_objects(**conn, *level, false); !dropped) return tl::unexpected(AppError(dropped.error()));
    // Both other verdicts have returned by now, so the get cannot throw. `sum` views bytes held in
    // `comparison`, which has to outlive the statement.
    for (const auto& [version, checksum] : std::get<InStep>(comparison).repairs) {
        const std::span<const std::byte> sum = std::as_bytes(std::span(checksum));
        if (auto fixed = (*conn)->execute(kRepairChecksum, sum, version); !fixed) return tl::unexpected(AppError(fixed.error()));
    }
    return {};
}

tl::expected<void, AppError> reconcile_and_strip(db::Pool& pool, const std::vector<SchemaObject>& reference) {
    auto conn = pool.acquire();
    if (!conn) return tl::unexpected(AppError(conn.error()));
    // Foreign objects go first, then the gaps are filled, and stripping runs last, so its
    // statements meet only triggers this build defines.
    if (auto dropped = drop_foreign_objects(**conn, reference, true); !dropped) return tl::unexpected(AppError(dropped.error()));
    if (auto made = create_missing_objects(**conn, reference); !made) return tl::unexpected(AppError(made.error()));
    if (auto stripped = strip_untravelled(**conn); !stripped) return tl::unexpected(stripped.error());
    return {};
}

}  // namespace

tl::expected<std::vector<SchemaObject>, DatabaseError> schema_objects(db::SqliteConnection& conn) {
    auto stmt = conn.prepare(kSchemaObjects);
    if (!stmt) return tl::unexpected(stmt.error());
    return db::read_rows<SchemaObject>(*stmt);
}

tl::expected<std::vector<SchemaObject>, AppError> reference_objects(const migrations::MigrationSet& set,
                                                                    const std::filesystem::path& app_db) {
    db::PoolOptions options = profile_db::pool_options(":memory:", app_db);
    // Each connection to ":memory:" gets a database of its own; a single one makes the read see
    // what the migrations created. An in-memory database cannot use WAL either.
    options.max_connections = 1;
    options.wal = false;
    auto pool = db::Pool::open(std::move(options));
    if (!pool) return tl::unexpected(AppError(pool.error()));
    // The lambda gathers all exits, so the pool is closed after a failed migration as well as
    // after a good read.
    auto result = [&]() -> tl::expected<std::vector<SchemaObject>, AppError> {
        if (auto migrated = migrator::run(**pool, set); !migrated) return tl::unexpected(AppError(migrated.error()));
        auto objects = (*pool)->with_connection([](db::SqliteConnection& conn) { return schema_objects(conn); });
        if (!objects) return tl::unexpected(AppError(objects.error()));
        return std::move(*objects);
    }();
    (*pool)->close();
    return result;
}

tl::expected<void, AppError> check_imported_database(const std::filesystem::path& db_path,
                                                     const std::filesystem::path& app_db) {
    // The connection used in this check is closed when the call returns, before the pool opens the
    // same file.
    if (auto checked = check_migrations(db_path, app_db); !checked) return checked;
    auto opened = profile_db::open_untrusted(db_path, app_db);
    if (!opened) return tl::unexpected(opened.error());
    auto done = [&]() -> tl::expected<void, AppError> {
        // Built from the full set rather than the file's recorded level, since the file is
        // expected to be at this build's schema once opened.
        auto reference = reference_objects(migrations::profile_migrations(), app_db);
        if (!reference) return tl::unexpected(reference.error());
        return reconcile_and_strip(**opened, *reference);
    }();
    opened->close();
    return done;
}

}  // namespace larkspin::profiles::archive
