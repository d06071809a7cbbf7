#include "core/db/sqlite.hpp"

#include <sqlite3.h>

#include "core/db/busy_budget.hpp"
#include "core/db/coalescing_vfs.hpp"
#include "core/db/sqlite_memory.hpp"

namespace larkspin::db {

namespace {

DatabaseError error_of(sqlite3* db, int rc) {
    std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    const int code = db != nullptr ? sqlite3_extended_errcode(db) : rc;
    return DatabaseError{std::move(message), code};
}

}  // namespace

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        if (stmt_ != nullptr) sqlite3_finalize(stmt_);
        conn_ = other.conn_;
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

SqliteStatement::~SqliteStatement() {
    if (stmt_ != nullptr) sqlite3_finalize(stmt_);
}

DatabaseError SqliteStatement::error(int rc) const { return error_of(conn_, rc); }

tl::expected<void, DatabaseError> SqliteStatement::bind(int index, std::int64_t value) {
    if (const int rc = sqlite3_bind_int64(stmt_, index, value); rc != SQLITE_OK) return tl::unexpected(error(rc));
    return {};
}

tl::expected<void, DatabaseError> SqliteStatement::bind(int index, double value) {
    if (const int rc = sqlite3_bind_double(stmt_, index, value); rc != SQLITE_OK) return tl::unexpected(error(rc));
    return {};
}

tl::expected<void, DatabaseError> SqliteStatement::bind(int index, std::string_view text) {
    // SQLite binds a null pointer as NULL; an empty view is still an empty text.
    const char* data = text.data() != nullptr ? text.data() : "";
    const int rc = sqlite3_bind_text64(stmt_, index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK) return tl::unexpected(error(rc));
    return {};
}

tl::expected<void, DatabaseError> SqliteStatement::bind_null(int index) {
    if (const int rc = sqlite3_bind_null(stmt_, index); rc != SQLITE_OK) return tl::unexpected(error(rc));
    return {};
}

tl::expected<void, DatabaseError> SqliteStatement::bind(int index, std::span<const std::byte> blob) {
    // A zero-length blob still binds as a blob, never as NULL.
    static const char kEmpty = 0;
    const void* data = blob.empty() ? static_cast<const void*>(&kEmpty) : blob.data();
    const int rc = sqlite3_bind_blob64(stmt_, index, data, blob.size(), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) return tl::unexpected(error(rc));
    return {};
}

tl::expected<void, DatabaseError> SqliteStatement::bind(int index, const std::vector<std::uint8_t>& blob) {
    return bind(index, std::as_bytes(std::span(blob)));
}

tl::expected<bool, DatabaseError> SqliteStatement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    auto err = error(rc);
    sqlite3_reset(stmt_);
    return tl::unexpected(std::move(err));
}

tl::expected<void, DatabaseError> SqliteStatement::run() {
    for (;;) {
        auto row = step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) return {};
    }
}

void SqliteStatement::reset() { sqlite3_reset(stmt_); }

int SqliteStatement::column_count() const { return sqlite3_column_count(stmt_); }

std::string_view SqliteStatement::column_name(int column) const {
    const char* name = sqlite3_column_name(stmt_, column);
    return name != nullptr ? std::string_view(name) : std::string_view();
}

SqliteStatement::ColumnType SqliteStatement::column_type(int column) const {
    return static_cast<ColumnType>(sqlite3_column_type(stmt_, column));
}

std::vector<std::uint8_t> SqliteStatement::column_blob(int column) const {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column));
    if (data == nullptr) return {};
    return std::vector<std::uint8_t>(data, data + size);
}

SqliteStatement::ColumnCell SqliteStatement::column_cell(int column) const {
    // The value the statement holds for the column; reading it through the
    // value functions skips the accessors' checks. The connection is used by
    // one thread at a time (see SqliteConnection), which is what that needs.
    sqlite3_value* value = sqlite3_column_value(stmt_, column);
    ColumnCell cell;
    cell.type = static_cast<ColumnType>(sqlite3_value_type(value));
    switch (cell.type) {
        case ColumnType::Integer: cell.integer = sqlite3_value_int64(value); break;
        case ColumnType::Real: cell.real = sqlite3_value_double(value); break;
        case ColumnType::Text: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
            if (text != nullptr) cell.bytes = {text, static_cast<std::size_t>(sqlite3_value_bytes(value))};
            break;
        }
        case ColumnType::Blob: {
            const auto* data = static_cast<const char*>(sqlite3_value_blob(value));
            if (data != nullptr) cell.bytes = {data, static_cast<std::size_t>(sqlite3_value_bytes(value))};
            break;
        }
        case ColumnType::Null: break;
    }
    return cell;
}

std::string_view SqliteStatement::sql() const {
    const char* text = sqlite3_sql(stmt_);
    return text != nullptr ? std::string_view(text) : std::string_view();
}

bool SqliteStatement::column_is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::int64_t SqliteStatement::column_int64(int column) const { return sqlite3_column_int64(stmt_, column); }

double SqliteStatement::column_double(int column) const { return sqlite3_column_double(stmt_, column); }

std::optional<std::string> SqliteStatement::column_text(int column) const {
    const auto* text = sqlite3_column_text(stmt_, column);
    if (text == nullptr) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::optional<std::string_view> SqliteStatement::column_text_view(int column) const {
    const auto* text = sqlite3_column_text(stmt_, column);
    if (text == nullptr) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(text),
                            static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

tl::expected<std::unique_ptr<SqliteConnection>, DatabaseError> SqliteConnection::open(
    const std::filesystem::path& file) {
    auto opened = open_raw(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    if (!opened) return tl::unexpected(opened.error());
    auto conn = std::move(*opened);
    sqlite3_busy_timeout(conn->raw(), static_cast<int>(busy_budget().count()));
    if (auto set = conn->exec("PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;"); !set) {
        return tl::unexpected(set.error());
    }
    return conn;
}

tl::expected<std::unique_ptr<SqliteConnection>, DatabaseError> SqliteConnection::open_existing(
    const std::filesystem::path& file) {
    return open_raw(file, SQLITE_OPEN_READWRITE);
}

namespace {

// A statement journal (one statement's changed pages, such as a track insert
// with its search-index trigger) stays in memory up to
// kStatementJournalInMemoryBytes (sqlite_memory.hpp), while
// temporary storage in general stays file-backed: there the sorter behind a
// large GROUP BY works in bounded runs of pooled memory, whereas in-memory
// temporary storage makes it allocate every record and sort one long list,
// twice as slow over a million plays. SQLite holds an in-memory journal in
// blocks of that size; kept in memory without a limit, it took blocks of 1 KiB,
// some seventy for each track a scan inserts, whose allocations were about 3%
// of a scan's writer. A thousand pages cover every statement of a scan; a
// larger one (the positions of a whole queue moved at once) goes on in a
// temporary file rather than growing in memory without a bound. SQLite first
// copies what it held there in one write of this size, which the file layer
// (coalescing_vfs.cpp) hands down in pieces the system's layer can take.

// The library's own memory statistics are off: nothing here reads them (no heap
// limit, no memory counters), and keeping them takes a global mutex on every
// allocation SQLite makes, a few for each row a listing reads. Its blocks come
// from caches kept per thread (sqlite_memory.hpp). All three settings are the
// library's own and must precede its first use.
void configure_sqlite_once() {
    static const bool configured = [] {
        const bool spill =
            sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, static_cast<int>(kStatementJournalInMemoryBytes)) ==
            SQLITE_OK;
        const bool statistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
        (void)install_sqlite_memory();
        return spill && statistics;
    }();
    (void)configured;
}

}  // namespace

tl::expected<std::unique_ptr<SqliteConnection>, DatabaseError> SqliteConnection::open_raw(
    const std::filesystem::path& file, int flags) {
    configure_sqlite_once();
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, coalescing_vfs_name());
    if (rc != SQLITE_OK) {
        auto err = error_of(raw, rc);
        sqlite3_close(raw);
        return tl::unexpected(std::move(err));
    }
    sqlite3_extended_result_codes(raw, 1);
    return std::unique_ptr<SqliteConnection>(new SqliteConnection(raw));
}

SqliteConnection::~SqliteConnection() {
    cache_.clear();
    sqlite3_close_v2(db_);
}

tl::expected<SqliteConnection::Cached, DatabaseError> SqliteConnection::cached(std::string_view sql) {
    CacheEntries entry;
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (it->first == sql) {
            entry.splice(entry.begin(), cache_, it);
            return Cached(this, std::move(entry));
        }
    }
    auto stmt = prepare(sql);
    if (!stmt) return tl::unexpected(stmt.error());
    entry.emplace_back(std::string(sql), std::move(*stmt));
    return Cached(this, std::move(entry));
}

void SqliteConnection::give_back(CacheEntries& entry) {
    if (cache_capacity_ == 0) return;
    cache_.splice(cache_.begin(), entry);
    while (cache_.size() > cache_capacity_) cache_.pop_back();
}

void SqliteConnection::set_statement_cache_capacity(std::size_t capacity) {
    cache_capacity_ = capacity;
    while (cache_.size() > cache_capacity_) cache_.pop_back();
}

std::int64_t SqliteConnection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

std::int64_t SqliteConnection::changes() const { return sqlite3_changes64(db_); }

bool SqliteConnection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

SqliteConnection::Cached::~Cached() {
    if (owner_ == nullptr || entry_.empty()) return;
    sqlite3_reset(entry_.front().second.raw());
    sqlite3_clear_bindings(entry_.front().second.raw());
    owner_->give_back(entry_);
}

DatabaseError SqliteConnection::error(int rc) const { return error_of(db_, rc); }

tl::expected<void, DatabaseError> SqliteConnection::exec(std::string_view sql) {
    const std::string text(sql);
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        DatabaseError err{message != nullptr ? message : sqlite3_errstr(rc), sqlite3_extended_errcode(db_)};
        sqlite3_free(message);
        return tl::unexpected(std::move(err));
    }
    return {};
}

tl::expected<SqliteStatement, DatabaseError> SqliteConnection::prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return tl::unexpected(error(rc));
    }
    return SqliteStatement(db_, stmt);
}

std::string_view sqlite_library_version() { return sqlite3_libversion(); }

}  // namespace larkspin::db
