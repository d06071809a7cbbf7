/*
 * Runs two maintenance statements on a connection the caller passes in, handing any database error
 * back as the result.
 */
#include "core/db/checkpoint.hpp"

#include "core/db/single_value.hpp"

namespace larkspin::db {

namespace {

constexpr std::string_view kCheckpointTruncate = "PRAGMA wal_checkpoint(TRUNCATE)";
constexpr std::string_view kVacuumInto = "VACUUM INTO ?";

}  // namespace

tl::expected<CheckpointAnswer, DatabaseError> checkpoint_truncate(SqliteConnection& conn) {
    auto stmt = conn.prepare(kCheckpointTruncate);
    if (!stmt) return tl::unexpected(stmt.error());
    auto row = stmt->step();
    if (!row) return tl::unexpected(row.error());
    // Two layers: a failed step was returned above, while a step that worked but gave no row ends
    // here.
    if (!*row) return tl::unexpected(missing_row_error());
    return CheckpointAnswer{stmt->column_int64(0), stmt->column_int64(1), stmt->column_int64(2)};
}

tl::expected<void, DatabaseError> vacuum_into(SqliteConnection& conn, const std::filesystem::path& target) {
    // The path is bound to the placeholder, so quotes in it need no escaping. SQLite refuses
    // VACUUM inside an open transaction.
    return conn.execute(kVacuumInto, target.string());
}

}  // namespace larkspin::db
