#include "core/db/checkpoint_interval.hpp"

#include <string>
#include <string_view>

namespace larkspin::db {
namespace {

constexpr std::string_view kCheckpointIntervalPragma = "PRAGMA wal_autocheckpoint";
constexpr std::string_view kCheckpointPassive = "PRAGMA wal_checkpoint(PASSIVE)";

}  // namespace

tl::expected<std::int64_t, DatabaseError> checkpoint_interval(SqliteConnection& conn) {
    auto stmt = conn.prepare(kCheckpointIntervalPragma);
    if (!stmt) return tl::unexpected(stmt.error());
    auto row = stmt->step();
    if (!row) return tl::unexpected(row.error());
    return *row ? stmt->column_int64(0) : 0;
}

// The interval is an integer of ours or one SQLite gave, never outside input.
tl::expected<void, DatabaseError> set_checkpoint_interval(SqliteConnection& conn, std::int64_t pages) {
    return conn.exec(std::string(kCheckpointIntervalPragma) + " = " + std::to_string(pages));
}

tl::expected<void, DatabaseError> checkpoint_passive(SqliteConnection& conn) {
    auto stmt = conn.prepare(kCheckpointPassive);
    if (!stmt) return tl::unexpected(stmt.error());
    while (true) {
        auto row = stmt->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) return {};
    }
}

}  // namespace larkspin::db
