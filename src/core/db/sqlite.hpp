#pragma once
// A small RAII layer over SQLite: one connection and its prepared statements.
// SQL is hand-written text with positional `?` parameters; values are always
// bound, never spliced into the text. Errors carry SQLite's own message.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <tl/expected.hpp>

#include "core/error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace larkspin::db {

class SqliteConnection;

// One prepared statement. Use it while holding its connection's lock and drop it
// before the connection; not thread-safe.
class SqliteStatement {
public:
    SqliteStatement(SqliteStatement&& other) noexcept : conn_(other.conn_), stmt_(std::exchange(other.stmt_, nullptr)) {}
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    // Parameters are numbered from 1, as SQLite numbers them.
    tl::expected<void, DatabaseError> bind(int index, std::int64_t value);
    template <class I>
        requires(std::is_integral_v<I> && !std::is_same_v<I, std::int64_t>)
    tl::expected<void, DatabaseError> bind(int index, I value) {
        return bind(index, static_cast<std::int64_t>(value));
    }
    tl::expected<void, DatabaseError> bind(int index, double value);
    tl::expected<void, DatabaseError> bind(int index, std::string_view text);  // copied by SQLite
    tl::expected<void, DatabaseError> bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    tl::expected<void, DatabaseError> bind_null(int index);

    // Binds the values to parameters 1, 2, ... in order.
    template <class... Values>
    tl::expected<void, DatabaseError> bind_all(const Values&... values) {
        tl::expected<void, DatabaseError> result;
        int index = 0;
        ((result = result ? bind(++index, values) : result), ...);
        return result;
    }

    // True when a row is ready to be read, false when the statement is done.
    tl::expected<bool, DatabaseError> step();
    // Runs the statement to completion, ignoring rows.
    tl::expected<void, DatabaseError> run();
    // Makes the statement ready to run again; bindings stay.
    void reset();

    // Columns of the current row, numbered from 0.
    bool column_is_null(int column) const;
    std::int64_t column_int64(int column) const;
    double column_double(int column) const;
    std::optional<std::string> column_text(int column) const;  // none for NULL

private:
    friend class SqliteConnection;
    SqliteStatement(sqlite3* conn, sqlite3_stmt* stmt) : conn_(conn), stmt_(stmt) {}
    DatabaseError error(int rc) const;

    sqlite3* conn_;
    sqlite3_stmt* stmt_;
};

// One open database file. The connection is not safe for concurrent use by
// itself: callers that share it (the blocking pool) take its lock first, e.g.
// through with_lock().
class SqliteConnection {
public:
    // Opens (creating) the file in WAL mode with foreign keys on and a 5-second
    // busy timeout.
    static tl::expected<std::unique_ptr<SqliteConnection>, DatabaseError> open(const std::filesystem::path& file);

    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Runs fn(*this) while holding the connection's lock and returns its result.
    template <class Fn>
    auto with_lock(Fn&& fn) {
        std::lock_guard lock(mutex_);
        return std::forward<Fn>(fn)(*this);
    }

    // Runs SQL text without parameters (it may hold several statements).
    tl::expected<void, DatabaseError> exec(std::string_view sql);
    tl::expected<SqliteStatement, DatabaseError> prepare(std::string_view sql);

    // Prepares, binds the values to ?1, ?2, ... and runs to completion.
    template <class... Values>
    tl::expected<void, DatabaseError> execute(std::string_view sql, const Values&... values) {
        auto stmt = prepare(sql);
        if (!stmt) return tl::unexpected(stmt.error());
        if (auto bound = stmt->bind_all(values...); !bound) return bound;
        return stmt->run();
    }

    sqlite3* raw() const { return db_; }

private:
    explicit SqliteConnection(sqlite3* db) : db_(db) {}
    DatabaseError error(int rc) const;

    sqlite3* db_;
    std::mutex mutex_;
};

// The version text of the linked SQLite library ("3.40.1").
std::string_view sqlite_library_version();

}  // namespace larkspin::db
