#pragma once
// A transaction on a pooled connection: rolled back unless committed. It owns the
// connection until it ends, so the connection stays out of its pool meanwhile.
#include <tl/expected.hpp>

#include "core/db/pool.hpp"

namespace larkspin::db {

class Transaction {
public:
    // A plain deferred BEGIN. The connection moves into the transaction only
    // when the BEGIN succeeds; on failure it stays with the caller.
    static tl::expected<Transaction, DatabaseError> begin(PooledConnection&& conn);
    static tl::expected<Transaction, DatabaseError> begin(Pool& pool);

    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    SqliteConnection& operator*() const { return *conn_; }
    SqliteConnection* operator->() const { return &*conn_; }

    tl::expected<void, DatabaseError> commit();
    tl::expected<void, DatabaseError> rollback();

    // The connection back from a transaction that has ended (one still open
    // is rolled back first), for a caller that runs one transaction after
    // another on a connection it keeps out of the pool with settings of its own.
    PooledConnection into_connection() &&;

private:
    explicit Transaction(PooledConnection conn) : conn_(std::move(conn)) {}
    PooledConnection conn_;
    bool open_ = true;
};

}  // namespace larkspin::db
