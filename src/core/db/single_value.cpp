/*
 * Runs one-value look-ups on a borrowed pool connection and drains one-column statements into
 * vectors. The Pool overloads only lend a connection to the template that does the reading; the
 * result owns its text, so it outlives the loan.
 */
#include "core/db/single_value.hpp"

namespace larkspin::db {

DatabaseError missing_row_error() {
    return DatabaseError{"no rows returned by a query that expected to return at least one row", 0,
                         DatabaseError::Kind::Decode};
}

tl::expected<std::optional<std::string>, DatabaseError> optional_text(Pool& pool, std::string_view sql,
                                                                      std::string_view key) {
    return pool.with_connection([&](SqliteConnection& conn) { return optional_text(conn, sql, key); });
}

tl::expected<std::optional<std::string>, DatabaseError> optional_text(Pool& pool, std::string_view sql) {
    return pool.with_connection([&](SqliteConnection& conn) { return optional_text(conn, sql); });
}

// Appends without clearing, and rows read before a failing step stay in `out`; int64_column drops
// them by returning only the error.
tl::expected<void, DatabaseError> append_int64_column(SqliteStatement& stmt, std::vector<std::int64_t>& out) {
    for (;;) {
        auto row = stmt.step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) return {};
        out.push_back(stmt.column_int64(0));
    }
}

tl::expected<void, DatabaseError> append_text_column(SqliteStatement& stmt, std::vector<std::string>& out) {
    for (;;) {
        auto row = stmt.step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) return {};
        // A NULL still adds an entry, keeping entries in step with rows.
        out.push_back(stmt.column_text(0).value_or(""));
    }
}

}  // namespace larkspin::db
