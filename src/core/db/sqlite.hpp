#pragma once
// A small RAII layer over SQLite: one connection and its prepared statements.
// SQL is hand-written text with positional `?` parameters; values are always
// bound, never spliced into the text. Errors carry SQLite's own message.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"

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
    tl::expected<void, DatabaseError> bind(int index, std::span<const std::byte> blob);  // copied by SQLite
    tl::expected<void, DatabaseError> bind(int index, const std::vector<std::uint8_t>& blob);
    tl::expected<void, DatabaseError> bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    tl::expected<void, DatabaseError> bind(int index, std::nullopt_t) { return bind_null(index); }
    template <class T>
    tl::expected<void, DatabaseError> bind(int index, const std::optional<T>& value) {
        return value ? bind(index, *value) : bind_null(index);
    }

    // Binds the values to parameters 1, 2, ... in order.
    template <class... Values>
    tl::expected<void, DatabaseError> bind_all(const Values&... values) {
        int index = 1;
        return bind_all_from(index, values...);
    }
    // Binds the values to ?index, ?index+1, ... and leaves index past the last.
    template <class... Values>
    tl::expected<void, DatabaseError> bind_all_from(int& index, const Values&... values) {
        tl::expected<void, DatabaseError> result;
        ((result = result ? bind(index++, values) : result), ...);
        return result;
    }

    // True when a row is ready to be read, false when the statement is done.
    tl::expected<bool, DatabaseError> step();
    // Runs the statement to completion, ignoring rows.
    tl::expected<void, DatabaseError> run();
    // Makes the statement ready to run again; bindings stay.
    void reset();

    // Columns of the current row, numbered from 0.
    enum class ColumnType : std::uint8_t { Integer = 1, Real = 2, Text = 3, Blob = 4, Null = 5 };
    int column_count() const;
    std::string_view column_name(int column) const;  // as the query names it (alias when given)
    ColumnType column_type(int column) const;
    bool column_is_null(int column) const;
    std::int64_t column_int64(int column) const;
    double column_double(int column) const;
    std::optional<std::string> column_text(int column) const;  // none for NULL
    // The same without a copy: valid until the next step, reset or read of that column.
    std::optional<std::string_view> column_text_view(int column) const;
    std::vector<std::uint8_t> column_blob(int column) const;    // empty for NULL

    // One column read in a single call: its storage type and the value of that
    // type. A text or blob is in place, valid until the next step or reset.
    // Cheaper than a type check and a read through the accessors above, which
    // each go through the statement's per-call checks.
    struct ColumnCell {
        ColumnType type = ColumnType::Null;
        std::int64_t integer = 0;
        double real = 0;
        std::string_view bytes;  // a text's or a blob's
    };
    ColumnCell column_cell(int column) const;

    // The SQL text the statement was prepared from.
    std::string_view sql() const;
    sqlite3_stmt* raw() const { return stmt_; }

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

    // Opens a file that must already exist, for reading and writing, with no
    // settings applied (no journal mode, no busy timeout): for checking a copy of a
    // database without changing how it is stored.
    static tl::expected<std::unique_ptr<SqliteConnection>, DatabaseError> open_existing(
        const std::filesystem::path& file);

    // Opens with explicit flags (SQLITE_OPEN_*) and no settings applied: the pool
    // applies its own. Extended result codes are on.
    static tl::expected<std::unique_ptr<SqliteConnection>, DatabaseError> open_raw(const std::filesystem::path& file,
                                                                                    int flags);

    // Runs SQL text without parameters (it may hold several statements).
    tl::expected<void, DatabaseError> exec(std::string_view sql);
    tl::expected<SqliteStatement, DatabaseError> prepare(std::string_view sql);

    // A prepared statement kept in this connection's cache (the `capacity` most
    // recently used texts). The statement returns to the cache, reset and with its
    // bindings cleared, when the handle is dropped.
    class Cached;
    tl::expected<Cached, DatabaseError> cached(std::string_view sql);
    // A cached statement with the values bound to ?1, ?2, ... in order.
    template <class... Values>
    tl::expected<Cached, DatabaseError> bound(std::string_view sql, const Values&... values);
    void set_statement_cache_capacity(std::size_t capacity);

    std::int64_t last_insert_rowid() const;
    std::int64_t changes() const;  // rows changed by the latest INSERT, UPDATE or DELETE
    bool in_transaction() const;   // false in autocommit mode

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
    using CacheEntries = std::list<std::pair<std::string, SqliteStatement>>;
    void give_back(CacheEntries& entry);

    sqlite3* db_;
    std::mutex mutex_;
    // Most recently used first. Declared after db_ so the statements are finalised
    // before the connection closes.
    CacheEntries cache_;
    std::size_t cache_capacity_ = 100;
};

class SqliteConnection::Cached {
public:
    Cached(Cached&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)), entry_(std::move(other.entry_)) {}
    Cached& operator=(Cached&&) = delete;
    Cached(const Cached&) = delete;
    Cached& operator=(const Cached&) = delete;
    ~Cached();

    SqliteStatement& operator*() { return entry_.front().second; }
    SqliteStatement* operator->() { return &entry_.front().second; }

private:
    friend class SqliteConnection;
    Cached(SqliteConnection* owner, CacheEntries entry) : owner_(owner), entry_(std::move(entry)) {}

    SqliteConnection* owner_;
    // The one cached statement with its text, spliced out of the cache and back
    // into it: a statement used for every row of a scan costs no allocation.
    CacheEntries entry_;
};

template <class... Values>
tl::expected<SqliteConnection::Cached, DatabaseError> SqliteConnection::bound(std::string_view sql,
                                                                              const Values&... values) {
    auto stmt = cached(sql);
    if (!stmt) return tl::unexpected(stmt.error());
    if (auto r = (*stmt)->bind_all(values...); !r) return tl::unexpected(r.error());
    return stmt;
}

// The version text of the linked SQLite library ("3.40.1").
std::string_view sqlite_library_version();

}  // namespace larkspin::db
