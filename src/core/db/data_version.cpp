#include "core/db/data_version.hpp"

#include <sqlite3.h>

#include "core/db/sqlite.hpp"

namespace larkspin::db {

namespace {
constexpr std::string_view kDataVersion = "PRAGMA data_version";
constexpr std::string_view kJournalMode = "PRAGMA journal_mode";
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
    bool wal_mode = false;
    if (auto mode = (*conn)->prepare(kJournalMode); mode) {
        if (auto row = mode->step(); row && *row) wal_mode = mode->column_text(0) == std::optional<std::string>("wal");
    }
    return std::unique_ptr<CommitWatch>(new CommitWatch(std::move(*conn), file, wal_mode));
}

CommitWatch::CommitWatch(std::unique_ptr<SqliteConnection> conn, std::filesystem::path file, bool wal_mode)
    : conn_(std::move(conn)), file_(std::move(file)), wal_mode_(wal_mode) {}

CommitWatch::~CommitWatch() = default;

tl::expected<std::int64_t, DatabaseError> CommitWatch::version() {
    return conn_->with_lock([this](SqliteConnection& conn) -> tl::expected<std::int64_t, DatabaseError> {
        if (header_ && seen_header_) {
            if (auto now = header_->read(); now && *now == *seen_header_) return seen_version_;
        }
        // The header before the version it vouches for: a commit in between only
        // makes the next call ask SQLite again.
        const auto before = header_ ? header_->read() : std::nullopt;
        auto version = data_version(conn);
        if (!version) {
            seen_header_.reset();
            return version;
        }
        // Mapped only after a read: this connection then holds the index open,
        // so nobody re-initialises it while the mapping lives.
        if (!header_ && wal_mode_) header_ = WalIndexHeader::open(file_);
        seen_header_ = before;
        seen_version_ = *version;
        return *version;
    });
}

}  // namespace larkspin::db
