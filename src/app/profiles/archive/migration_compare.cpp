/*
 * Reads the migration history a database records and judges it against a set of shipped
 * migrations. It writes nothing: checksums to be replaced are only listed for the caller.
 */
#include "app/profiles/archive/migration_compare.hpp"

#include <algorithm>

#include "app/db/migration_heal.hpp"
#include "app/db/migrator.hpp"
#include "core/db/row.hpp"

namespace larkspin::profiles::archive {

namespace {
constexpr std::string_view kAppliedRows = "SELECT version, checksum FROM _sqlx_migrations";
}

tl::expected<std::vector<AppliedMigration>, DatabaseError> applied_migrations(db::SqliteConnection& conn) {
    auto present = migrator::has_bookkeeping_table(conn);
    if (!present) return tl::unexpected(present.error());
    std::vector<AppliedMigration> rows;
    // A database without the table yields no rows, which compare_applied then finds in step.
    if (!*present) return rows;
    auto stmt = conn.prepare(kAppliedRows);
    if (!stmt) return tl::unexpected(stmt.error());
    return db::read_rows<AppliedMigration>(*stmt);
}

MigrationDrift compare_applied(const migrations::MigrationSet& known,
                                       const std::vector<AppliedMigration>& rows) {
    InStep in_step;
    // Shipped versions that no row names are not reported: with 1, 2, 3 shipped and rows 1, 2 the
    // database is merely older, and in step.
    for (const AppliedMigration& row : rows) {
        const migrations::Migration* shipped = migrations::find(known, row.version);
        // Repairs collected from earlier rows are discarded with this verdict.
        if (!shipped) return NotInBuild{row.version};
        if (std::ranges::equal(row.checksum, shipped->checksum)) continue;
        if (migration_heal::matches_line_ending_variant(shipped->sql, row.checksum)) {
            in_step.repairs.emplace_back(row.version, shipped->checksum);
            continue;
        }
        return ChangedSql{row.version, shipped->description};
    }
    return in_step;
}

}  // namespace larkspin::profiles::archive
