/*
 * Runs one transaction on a pooled connection, with open_ recording whether a rollback is still
 * owed. It starts true once BEGIN has succeeded; a successful commit or any rollback clears it,
 * and the destructor acts on what is left.
 */
#include "core/db/transaction.hpp"

#include "core/db/coalescing_vfs.hpp"

namespace larkspin::db {

tl::expected<Transaction, DatabaseError> Transaction::begin(PooledConnection&& conn) {
    if (auto begun = conn->exec("BEGIN"); !begun) return tl::unexpected(begun.error());
    return Transaction(std::move(conn));
}

tl::expected<Transaction, DatabaseError> Transaction::begin(Pool& pool) {
    auto conn = pool.acquire();
    if (!conn) return tl::unexpected(conn.error());
    return begin(std::move(*conn));
}

// The source's open_ must be cleared, because its destructor still runs and would otherwise roll
// back through a moved-from connection.
Transaction::Transaction(Transaction&& other) noexcept : conn_(std::move(other.conn_)), open_(other.open_) {
    other.open_ = false;
}

Transaction::~Transaction() {
    if (open_) (void)rollback();
}

tl::expected<void, DatabaseError> Transaction::commit() {
    auto done = [&] {
        const GatheredCommit gathered;
        return conn_->exec("COMMIT");
    }();
    // A failed COMMIT (busy) leaves the transaction open; the destructor rolls back.
    if (done) open_ = false;
    return done;
}

tl::expected<void, DatabaseError> Transaction::rollback() {
    open_ = false;
    // SQLite ends a transaction by itself after some errors, such as a full disk, and a ROLLBACK
    // would then fail.
    if (!conn_->in_transaction()) return {};
    return conn_->exec("ROLLBACK");
}

PooledConnection Transaction::into_connection() && {
    if (open_) (void)rollback();
    return std::move(conn_);
}

}  // namespace larkspin::db
