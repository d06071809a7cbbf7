#include "core/db/data_version.hpp"

#include <sqlite3.h>

#include "core/db/sqlite.hpp"

namespace larkspin::db {

namespace {
constexpr std::string_view kDataVersion = "PRAGMA data_version";
// A reader only waits while another connection recovers the write-ahead log.
constexpr int kCommitWatchBusyMs = 1000;
}  // namespace

tl::expected<std::int64_t, DatabaseError> data_version(SqliteConnection& conn) {
    auto stmt = conn.cached(kDataVersion);
    if (!stmt) return tl::unexpected(stmt.error());
    auto row = (*stmt)->step();
    if (!row) return tl::unexpected(row.error());
    return *row ? (*stmt)->column_int64(0) : 0;
}

tl::expected<std::unique_ptr<CommitWatch>, DatabaseError> CommitWatch::open(const std::filesystem::path& file) {
    auto conn = SqliteConnection::open_raw(file, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    if (!conn) return tl::unexpected(conn.error());
    sqlite3_busy_timeout((*conn)->raw(), kCommitWatchBusyMs);
    return std::unique_ptr<CommitWatch>(new CommitWatch(std::move(*conn)));
}

CommitWatch::CommitWatch(std::unique_ptr<SqliteConnection> conn) : conn_(std::move(conn)) {}

CommitWatch::~CommitWatch() = default;

tl::expected<std::int64_t, DatabaseError> CommitWatch::version() {
    return conn_->with_lock([](SqliteConnection& conn) { return data_version(conn); });
}

}  // namespace larkspin::db
