#pragma once
// Whether a database file has changed: SQLite's data version of a connection
// moves whenever another connection commits to the file, and never for the
// connection's own commits.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/db/wal_index_header.hpp"

namespace larkspin::db {

class SqliteConnection;

// The connection's "PRAGMA data_version": read it just before a read whose
// result a later step may want to keep.
tl::expected<std::int64_t, DatabaseError> data_version(SqliteConnection& conn);

// A connection of its own on one database file that never writes, so its data
// version moves with every commit that any other connection (a pool's included)
// makes. Keepers of answers built from the file compare versions to know their
// copy still holds. Safe to call from any thread; each call is brief. On a
// database in WAL mode a call that finds the log's index header as the last
// read left it answers that read's version without asking SQLite (which would
// take and drop a lock on the index file).
class CommitWatch {
public:
    // Fails when the file cannot be opened (it must exist).
    static tl::expected<std::unique_ptr<CommitWatch>, DatabaseError> open(const std::filesystem::path& file);

    ~CommitWatch();
    CommitWatch(const CommitWatch&) = delete;
    CommitWatch& operator=(const CommitWatch&) = delete;

    // The data version now. Read it before the rows it vouches for: a commit in
    // between then only makes the kept copy newer than its version says.
    tl::expected<std::int64_t, DatabaseError> version();

private:
    CommitWatch(std::unique_ptr<SqliteConnection> conn, std::filesystem::path file, bool wal_mode);
    std::unique_ptr<SqliteConnection> conn_;
    // Under conn_'s lock.
    std::filesystem::path file_;
    bool wal_mode_ = false;
    std::unique_ptr<WalIndexHeader> header_;
    std::optional<WalIndexHeaderBytes> seen_header_;  // read just before seen_version_
    std::int64_t seen_version_ = 0;
};

}  // namespace larkspin::db
