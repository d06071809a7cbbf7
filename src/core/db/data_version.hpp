#pragma once
// Whether a database file has changed: SQLite's data version of a connection
// moves whenever another connection commits to the file, and never for the
// connection's own commits.
#include <cstdint>
#include <filesystem>
#include <memory>

#include <tl/expected.hpp>

#include "core/base/error.hpp"

namespace larkspin::db {

class SqliteConnection;

// The connection's "PRAGMA data_version": read it just before a read whose
// result a later step may want to keep.
tl::expected<std::int64_t, DatabaseError> data_version(SqliteConnection& conn);

// A connection of its own on one database file that never writes, so its data
// version moves with every commit that any other connection (a pool's included)
// makes. Keepers of answers built from the file compare versions to know their
// copy still holds. Safe to call from any thread; each call is brief.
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
    explicit CommitWatch(std::unique_ptr<SqliteConnection> conn);
    std::unique_ptr<SqliteConnection> conn_;
};

}  // namespace larkspin::db
