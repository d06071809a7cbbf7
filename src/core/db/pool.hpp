#pragma once
// A pool of SQLite connections to one database file. A caller takes a connection
// (waiting in arrival order while all are in use), runs its statements on its own
// thread and gives the connection back by dropping the handle. Connections are
// opened on demand up to the maximum, closed when idle too long and replaced when
// too old; each is checked for liveness before it is handed out.
//
// The layer is blocking: callers are blocking-pool tasks, start-up code and
// background workers, never the event loop or the audio thread.
//
//   auto pool = db::Pool::open(db::PoolOptions{.file = path, .max_connections = 4});
//   auto conn = (*pool)->acquire();
//   auto stmt = (*conn)->cached("SELECT name FROM profile WHERE id = ?");
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "core/db/sqlite.hpp"
#include "core/base/error.hpp"

namespace larkspin::db {

struct PoolOptions {
    std::filesystem::path file;
    bool create_if_missing = true;
    bool read_only = false;
    bool foreign_keys = true;
    bool wal = true;
    // "NORMAL", "FULL"...; none leaves SQLite's compiled default.
    std::optional<std::string> synchronous;
    // Page cache per connection; none leaves SQLite's default (2 MiB).
    std::optional<int> cache_size_kib;
    // What the write-ahead log's file is cut back to, in bytes, when the log
    // starts again from its first frame ("PRAGMA journal_size_limit"); none
    // leaves the file at the largest size it reached.
    std::optional<std::int64_t> journal_size_limit_bytes;
    // SQLite's own busy timeout; a connection step that installs its own busy
    // handler replaces it.
    std::chrono::milliseconds busy_timeout{5000};
    std::size_t max_connections = 4;
    std::chrono::milliseconds acquire_timeout{30'000};
    std::chrono::seconds idle_timeout{600};
    std::chrono::seconds max_lifetime{1800};
    std::size_t statement_cache = 100;
    // Runs on every new connection after the settings above (collations, ATTACH,
    // hooks); a failure fails that connection and the request that wanted it.
    std::function<tl::expected<void, DatabaseError>(SqliteConnection&)> after_connect;
};

class Pool;

// A connection taken from a pool; goes back when dropped. A connection dropped
// inside an open transaction is rolled back first.
class PooledConnection {
public:
    PooledConnection(PooledConnection&& other) noexcept;
    PooledConnection& operator=(PooledConnection&& other) noexcept;
    PooledConnection(const PooledConnection&) = delete;
    PooledConnection& operator=(const PooledConnection&) = delete;
    ~PooledConnection();

    SqliteConnection& operator*() const { return *conn_; }
    SqliteConnection* operator->() const { return conn_.get(); }

    // Closes this connection instead of returning it (after a fatal error on it).
    void discard() noexcept { discard_ = true; }

private:
    friend class Pool;
    PooledConnection(std::shared_ptr<Pool> pool, std::unique_ptr<SqliteConnection> conn,
                     std::chrono::steady_clock::time_point born);
    void release() noexcept;

    std::shared_ptr<Pool> pool_;
    std::unique_ptr<SqliteConnection> conn_;
    std::chrono::steady_clock::time_point born_;
    bool discard_ = false;
};

class Pool : public std::enable_shared_from_this<Pool> {
public:
    // Opens one connection at once, so a file that cannot be opened or prepared
    // fails here rather than on first use.
    static tl::expected<std::shared_ptr<Pool>, DatabaseError> open(PoolOptions options);

    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // Waits up to the acquire timeout; fails with Kind::PoolTimedOut, or
    // Kind::PoolClosed once the pool is closed.
    tl::expected<PooledConnection, DatabaseError> acquire();

    // Runs fn(SqliteConnection&) on a connection of the pool and returns what it
    // returns (a tl::expected<R, DatabaseError>).
    template <class Fn>
    auto with_connection(Fn&& fn) -> decltype(fn(std::declval<SqliteConnection&>())) {
        auto conn = acquire();
        if (!conn) return tl::unexpected(conn.error());
        return std::forward<Fn>(fn)(**conn);
    }

    // The database file the pool's options name (a copy).
    std::filesystem::path database_path() const;
    const PoolOptions& options() const { return options_; }

    // Refuses further requests at once (waiting requests fail), closes the idle
    // connections, then blocks until every connection in use has been given back
    // and closed. Never call it while holding a connection of this pool.
    void close();
    bool is_closed() const;
    // Connections open now, in use or idle (for tests and diagnostics).
    std::size_t size() const;

private:
    friend class PooledConnection;
    struct State;
    explicit Pool(PoolOptions options);
    tl::expected<std::unique_ptr<SqliteConnection>, DatabaseError> connect() const;
    void give_back(std::unique_ptr<SqliteConnection> conn, std::chrono::steady_clock::time_point born,
                   bool discard) noexcept;

    PoolOptions options_;
    std::unique_ptr<State> state_;
};

// The database file a pool serves; two pools serve the same database when their
// paths are equal.
inline std::filesystem::path database_path(const Pool& pool) { return pool.database_path(); }

}  // namespace larkspin::db
