#pragma once
// The common one-value look-up: the text in the first column of the first row of a
// statement with one bound key. Settings tables are read this way everywhere.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/db/pool.hpp"

namespace larkspin::db {

// The database layer's own failure for a statement that had to answer a row and
// answered none; callers that need the row report this, not words of their own.
DatabaseError missing_row_error();

// None when there is no row or the value is NULL. On a connection already held
// (inside a transaction), or on one the pool lends for the call.
// With no key, for a statement that binds nothing.
template <class... Key>
tl::expected<std::optional<std::string>, DatabaseError> optional_text(SqliteConnection& conn, std::string_view sql,
                                                                      const Key&... key) {
    static_assert(sizeof...(Key) <= 1, "one key at most");
    auto stmt = conn.bound(sql, key...);
    if (!stmt) return tl::unexpected(stmt.error());
    auto row = (*stmt)->step();
    if (!row) return tl::unexpected(row.error());
    if (!*row) return std::optional<std::string>{};
    return (*stmt)->column_text(0);
}

tl::expected<std::optional<std::string>, DatabaseError> optional_text(Pool& pool, std::string_view sql,
                                                                      std::string_view key);
// The same for a statement that binds nothing.
tl::expected<std::optional<std::string>, DatabaseError> optional_text(Pool& pool, std::string_view sql);

// Steps the statement to its end, appending each row's first column.
tl::expected<void, DatabaseError> append_int64_column(SqliteStatement& stmt, std::vector<std::int64_t>& out);

// Every row's first column in the statement's order, `values` bound in turn.
template <class... Values>
tl::expected<std::vector<std::int64_t>, DatabaseError> int64_column(SqliteConnection& conn, std::string_view sql,
                                                                    const Values&... values) {
    auto stmt = conn.bound(sql, values...);
    if (!stmt) return tl::unexpected(stmt.error());
    std::vector<std::int64_t> out;
    if (auto read = append_int64_column(**stmt, out); !read) return tl::unexpected(read.error());
    return out;
}
// The same for a text column; NULL reads as the empty text.
tl::expected<void, DatabaseError> append_text_column(SqliteStatement& stmt, std::vector<std::string>& out);

}  // namespace larkspin::db
