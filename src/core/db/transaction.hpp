#pragma once
// A transaction on a pooled connection: rolled back unless committed. It owns the
// connection until it ends, so the connection stays out of its pool meanwhile.
#include <tl/expected.hpp>

#include "core/db/pool.hpp"

namespace larkspin::db {

class Transaction {
public:
    // A plain deferred BEGIN.
    static tl::expected<Transaction, DatabaseError> begin(PooledConnection conn);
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

private:
    explicit Transaction(PooledConnection conn) : conn_(std::move(conn)) {}
    PooledConnection conn_;
    bool open_ = true;
};

}  // namespace larkspin::db
