/*
 * Hands a bounded set of SQLite connections to callers in arrival order, with one mutex guarding
 * the idle list, the ticket queue and the count of open connections. A request takes a ticket,
 * waits until it is first, then takes the most recently returned idle connection or opens a new
 * one. The handle it receives gives the connection back on destruction, which wakes the waiters.
 * Opening, probing and rolling back run without the mutex, so the count is adjusted around them to
 * stay truthful. Closing relies on that count reaching zero.
 */
#include "core/db/pool.hpp"

#include <sqlite3.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "core/db/busy_budget.hpp"
#include "core/logging/log.hpp"

namespace larkspin::db {

namespace {

using Clock = std::chrono::steady_clock;

// `born` travels with the connection through every hand-out, so its total age is bounded;
// `idle_since` starts afresh at each return.
struct Idle {
    std::unique_ptr<SqliteConnection> conn;
    Clock::time_point born;
    Clock::time_point idle_since;
};

// The code is 0 because these failures come from the pool and not from an SQLite call; callers
// tell them apart by kind.
DatabaseError pool_error(DatabaseError::Kind kind, std::string message) {
    return DatabaseError{std::move(message), 0, kind};
}

}  // namespace

struct Pool::State {
    mutable std::mutex mutex;
    std::condition_variable freed;
    std::deque<Idle> idle;      // most recently returned at the back
    std::deque<std::uint64_t> queue;  // tickets of waiting requests, in arrival order
    std::uint64_t next_ticket = 0;
    std::size_t open = 0;       // connections alive, idle or in use, or being opened
    bool closed = false;
};

Pool::Pool(PoolOptions options) : options_(std::move(options)), state_(std::make_unique<State>()) {}

// Defined here because State is complete only in this file, and destroying the unique_ptr needs
// the complete type.
Pool::~Pool() = default;

tl::expected<std::shared_ptr<Pool>, DatabaseError> Pool::open(PoolOptions options) {
    // With a maximum of 0, no request could ever open a connection once the idle ones had been
    // retired.
    if (options.max_connections == 0) options.max_connections = 1;
    std::shared_ptr<Pool> pool(new Pool(std::move(options)));
    auto first = pool->connect();
    if (!first) return tl::unexpected(first.error());
    const auto now = Clock::now();
    // No lock is taken, since no other thread can know the pool yet.
    pool->state_->idle.push_back(Idle{std::move(*first), now, now});
    pool->state_->open = 1;
    return pool;
}

tl::expected<std::unique_ptr<SqliteConnection>, DatabaseError> Pool::connect() const {
    // NOMUTEX drops SQLite's per-connection locking, which holds only while one thread at a time
    // uses a connection.
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    flags |= options_.read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (options_.create_if_missing && !options_.read_only) flags |= SQLITE_OPEN_CREATE;
    auto opened = SqliteConnection::open_raw(options_.file, flags);
    if (!opened) return tl::unexpected(opened.error());
    auto& conn = **opened;
    conn.set_statement_cache_capacity(options_.statement_cache);
    sqlite3_busy_timeout(conn.raw(), static_cast<int>(busy_budget(options_.busy_timeout).count()));
    std::string pragmas = options_.foreign_keys ? "PRAGMA foreign_keys = ON;" : "PRAGMA foreign_keys = OFF;";
    if (options_.wal && !options_.read_only) pragmas += "PRAGMA journal_mode = WAL;";
    if (options_.synchronous) pragmas += "PRAGMA synchronous = " + *options_.synchronous + ";";
    // A negative cache_size counts KiB instead of pages: 16384 gives "-16384", a 16 MiB cache.
    if (options_.cache_size_kib) pragmas += "PRAGMA cache_size = -" + std::to_string(*options_.cache_size_kib) + ";";
    if (options_.journal_size_limit_bytes) {
        pragmas += "PRAGMA journal_size_limit = " + std::to_string(*options_.journal_size_limit_bytes) + ";";
    }
    if (auto set = conn.exec(pragmas); !set) return tl::unexpected(set.error());
    if (options_.after_connect) {
        if (auto prepared = options_.after_connect(conn); !prepared) return tl::unexpected(prepared.error());
    }
    return std::move(*opened);
}

namespace {

// A quick test that the connection still answers; a broken one is replaced.
// The statement is the connection's cached one, since every hand-out runs it.
bool is_alive(SqliteConnection& conn) {
    auto stmt = conn.bound("SELECT 1");
    return stmt && (*stmt)->step().has_value();
}

}  // namespace

tl::expected<PooledConnection, DatabaseError> Pool::acquire() {
    auto& s = *state_;
    std::unique_lock lock(s.mutex);
    if (s.closed) return tl::unexpected(pool_error(DatabaseError::Kind::PoolClosed, "the connection pool is closed"));
    const std::uint64_t ticket = s.next_ticket++;
    s.queue.push_back(ticket);
    const auto deadline = Clock::now() + options_.acquire_timeout;
    // Each departure changes who is first. All waiters are woken because only the front ticket may
    // proceed, and waking a single one could pick another.
    const auto leave_queue = [&] {
        std::erase(s.queue, ticket);
        s.freed.notify_all();
    };
    for (;;) {
        if (s.closed) {
            leave_queue();
            return tl::unexpected(pool_error(DatabaseError::Kind::PoolClosed, "the connection pool is closed"));
        }
        // The queue is never empty here: this request's ticket is in it at the start of every
        // pass.
        const bool my_turn = s.queue.front() == ticket;
        if (my_turn) {
            const auto now = Clock::now();
            // Retire connections idle or alive for too long before handing one out.
            while (!s.idle.empty() && (now - s.idle.front().idle_since >= options_.idle_timeout ||
                                       now - s.idle.front().born >= options_.max_lifetime)) {
                // Returns are appended, so the front has been idle longest. The loop stops at the
                // first entry within both limits, so an over-age connection may remain behind it;
                // the one taken from the back is therefore checked again.
                s.idle.pop_front();
                --s.open;
            }
            if (!s.idle.empty()) {
                Idle taken = std::move(s.idle.back());
                s.idle.pop_back();
                if (now - taken.born >= options_.max_lifetime) {
                    --s.open;
                    continue;
                }
                // Leaving before the probe lets the next request be served meanwhile. The
                // connection still counts as open, so close() waits for it.
                leave_queue();
                lock.unlock();
                if (is_alive(*taken.conn))
                    return PooledConnection(shared_from_this(), std::move(taken.conn), taken.born);
                lock.lock();
                --s.open;
                // A dead connection costs the request neither its place nor a new deadline: it
                // goes back to the front and tries again.
                s.queue.push_front(ticket);
                continue;
            }
            if (s.open < options_.max_connections) {
                // The slot is claimed before unlocking. With a maximum of 4 and 3 open, a second
                // request arriving during the connect sees 4 and waits.
                ++s.open;
                leave_queue();
                lock.unlock();
                auto made = connect();
                if (made) return PooledConnection(shared_from_this(), std::move(*made), Clock::now());
                lock.lock();
                // Returning the slot must wake others: a waiter may now open a connection, and
                // close() may be waiting for zero.
                --s.open;
                s.freed.notify_all();
                return tl::unexpected(made.error());
            }
        }
        // Any other wake-up, spurious ones included, goes round the loop and checks everything
        // again.
        if (s.freed.wait_until(lock, deadline) == std::cv_status::timeout && Clock::now() >= deadline) {
            leave_queue();
            return tl::unexpected(pool_error(DatabaseError::Kind::PoolTimedOut,
                                             "pool timed out while waiting for an open connection"));
        }
    }
}

void Pool::give_back(std::unique_ptr<SqliteConnection> conn, Clock::time_point born, bool discard) noexcept {
    if (conn->in_transaction()) {
        // A caller that dropped its connection mid-transaction must not leave the
        // write lock held for the next user.
        if (!conn->exec("ROLLBACK")) discard = true;
    }
    auto& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        const auto now = Clock::now();
        // A closed pool takes nothing back, so a connection returned late lowers the count instead
        // of landing in an idle list already emptied.
        if (discard || s.closed || now - born >= options_.max_lifetime) {
            --s.open;
        } else {
            s.idle.push_back(Idle{std::move(conn), born, now});
        }
    }
    s.freed.notify_all();
    conn.reset();  // a retired connection closes outside the lock
}

std::filesystem::path Pool::database_path() const { return options_.file; }

void Pool::close() {
    auto& s = *state_;
    std::deque<Idle> closing;
    {
        std::lock_guard lock(s.mutex);
        s.closed = true;
        closing.swap(s.idle);
        // With 4 open and 3 idle, 1 remains, and the wait below lasts until that one is given
        // back; it has no timeout.
        s.open -= closing.size();
    }
    s.freed.notify_all();
    closing.clear();
    // The close is complete only when the connections still in use have come back
    // and been closed, so a retired database is no longer held open by anyone.
    std::unique_lock lock(s.mutex);
    s.freed.wait(lock, [&] { return s.open == 0; });
}

bool Pool::is_closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->closed;
}

std::size_t Pool::size() const {
    std::lock_guard lock(state_->mutex);
    return state_->open;
}

PooledConnection::PooledConnection(std::shared_ptr<Pool> pool, std::unique_ptr<SqliteConnection> conn,
                                   Clock::time_point born)
    : pool_(std::move(pool)), conn_(std::move(conn)), born_(born) {}

PooledConnection::PooledConnection(PooledConnection&& other) noexcept
    : pool_(std::move(other.pool_)), conn_(std::move(other.conn_)), born_(other.born_), discard_(other.discard_) {}

PooledConnection& PooledConnection::operator=(PooledConnection&& other) noexcept {
    if (this != &other) {
        // The connection held so far goes back to its own pool before the members are overwritten.
        release();
        pool_ = std::move(other.pool_);
        conn_ = std::move(other.conn_);
        born_ = other.born_;
        discard_ = other.discard_;
    }
    return *this;
}

PooledConnection::~PooledConnection() { release(); }

void PooledConnection::release() noexcept {
    // Moving conn_ out makes a repeated release do nothing, as for a moved-from handle. pool_ is
    // dropped only afterwards, because it may be the last owner keeping the pool alive during
    // give_back.
    if (pool_ && conn_) pool_->give_back(std::move(conn_), born_, discard_);
    pool_.reset();
}

}  // namespace larkspin::db
