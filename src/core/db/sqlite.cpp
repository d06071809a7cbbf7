#include "core/db/sqlite.hpp"

#include <sqlite3.h>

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
    const int rc = sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK) return tl::unexpected(error(rc));
    return {};
}

tl::expected<void, DatabaseError> SqliteStatement::bind_null(int index) {
    if (const int rc = sqlite3_bind_null(stmt_, index); rc != SQLITE_OK) return tl::unexpected(error(rc));
    return {};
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

bool SqliteStatement::column_is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::int64_t SqliteStatement::column_int64(int column) const { return sqlite3_column_int64(stmt_, column); }

double SqliteStatement::column_double(int column) const { return sqlite3_column_double(stmt_, column); }

std::optional<std::string> SqliteStatement::column_text(int column) const {
    const auto* text = sqlite3_column_text(stmt_, column);
    if (text == nullptr) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

tl::expected<std::unique_ptr<SqliteConnection>, DatabaseError> SqliteConnection::open(
    const std::filesystem::path& file) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        auto err = error_of(raw, rc);
        sqlite3_close(raw);
        return tl::unexpected(std::move(err));
    }
    sqlite3_extended_result_codes(raw, 1);
    std::unique_ptr<SqliteConnection> conn(new SqliteConnection(raw));
    sqlite3_busy_timeout(raw, 5000);
    if (auto set = conn->exec("PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;"); !set) {
        return tl::unexpected(set.error());
    }
    return conn;
}

SqliteConnection::~SqliteConnection() { sqlite3_close_v2(db_); }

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
