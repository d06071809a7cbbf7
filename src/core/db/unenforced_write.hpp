#pragma once
// A write transaction on a connection whose foreign-key enforcement is off, for a
// caller that applies every delete action itself, set by set (see
// reference_actions.hpp): SQLite runs a cascade one parent row at a time, probing
// every referencing table for each row, which costs more than the deletes.

#include <string_view>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/db/pool.hpp"

namespace larkspin::db {

// Owns its pooled connection for its whole life, so the connection never goes back
// to the pool unenforced: the destructor rolls back what was not committed, turns
// enforcement on again (outside any transaction, where SQLite honours it) and
// discards the connection if that fails. Used by one thread, like its connection.
class UnenforcedWrite {
public:
    // Enforcement off, BEGIN, then the write lock taken on `lock_table` (one of our
    // own fixed table names) as write_lock::begin_write takes it.
    static tl::expected<UnenforcedWrite, DatabaseError> begin(Pool& pool, std::string_view lock_table);

    UnenforcedWrite(UnenforcedWrite&& other) noexcept;
    UnenforcedWrite& operator=(UnenforcedWrite&&) = delete;
    UnenforcedWrite(const UnenforcedWrite&) = delete;
    UnenforcedWrite& operator=(const UnenforcedWrite&) = delete;
    ~UnenforcedWrite();

    SqliteConnection& operator*() const { return *conn_; }
    SqliteConnection* operator->() const { return &*conn_; }

    tl::expected<void, DatabaseError> commit();

private:
    explicit UnenforcedWrite(PooledConnection conn) : conn_(std::move(conn)) {}
    void restore() noexcept;

    PooledConnection conn_;
    bool owns_ = true;
};

}  // namespace larkspin::db
