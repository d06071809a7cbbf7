#include "core/db/checkpoint_interval.hpp"

#include <string>
#include <string_view>

namespace larkspin::db {
namespace {

constexpr std::string_view kCheckpointIntervalPragma = "PRAGMA wal_autocheckpoint";
constexpr std::string_view kJournalSizeLimitPragma = "PRAGMA journal_size_limit";
constexpr std::string_view kPageCacheSizePragma = "PRAGMA cache_size";
constexpr std::string_view kCheckpointPassive = "PRAGMA wal_checkpoint(PASSIVE)";

tl::expected<std::int64_t, DatabaseError> pragma_number(SqliteConnection& conn, std::string_view pragma) {
    auto stmt = conn.prepare(pragma);
    if (!stmt) return tl::unexpected(stmt.error());
    auto row = stmt->step();
    if (!row) return tl::unexpected(row.error());
    // No row reads as 0 rather than as an error, unlike in checkpoint_truncate.
    return *row ? stmt->column_int64(0) : 0;
}

// The number is one of ours or one SQLite gave, never outside input.
tl::expected<void, DatabaseError> set_pragma_number(SqliteConnection& conn, std::string_view pragma,
                                                    std::int64_t value) {
    return conn.exec(std::string(pragma) + " = " + std::to_string(value));
}

}  // namespace

tl::expected<std::int64_t, DatabaseError> checkpoint_interval(SqliteConnection& conn) {
    return pragma_number(conn, kCheckpointIntervalPragma);
}

tl::expected<void, DatabaseError> set_checkpoint_interval(SqliteConnection& conn, std::int64_t pages) {
    // Zero or a negative number turns automatic checkpoints off.
    return set_pragma_number(conn, kCheckpointIntervalPragma, pages);
}

tl::expected<std::int64_t, DatabaseError> page_cache_size(SqliteConnection& conn) {
    return pragma_number(conn, kPageCacheSizePragma);
}

tl::expected<void, DatabaseError> set_page_cache_size(SqliteConnection& conn, std::int64_t size) {
    // For example, -65536 allows 64 MiB whatever the page size.
    return set_pragma_number(conn, kPageCacheSizePragma, size);
}

tl::expected<std::int64_t, DatabaseError> journal_size_limit(SqliteConnection& conn) {
    return pragma_number(conn, kJournalSizeLimitPragma);
}

tl::expected<void, DatabaseError> set_journal_size_limit(SqliteConnection& conn, std::int64_t bytes) {
    return set_pragma_number(conn, kJournalSizeLimitPragma, bytes);
}

tl::expected<void, DatabaseError> checkpoint_passive(SqliteConnection& conn) {
    auto stmt = conn.prepare(kCheckpointPassive);
    if (!stmt) return tl::unexpected(stmt.error());
    // Steps to the end and drops the answer row, so a checkpoint that readers cut short still
    // counts as success.
    while (true) {
        auto row = stmt->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) return {};
    }
}

}  // namespace larkspin::db
