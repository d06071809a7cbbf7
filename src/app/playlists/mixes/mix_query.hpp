#pragma once
// Statements of the mix generators whose parameter lists are built at run time
// (IN lists of ids, optional bounds). Blocking; the caller's thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/db/row.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::mixes {

using SqlParam = std::variant<std::monostate, std::int64_t, double, std::string>;

// Prepares `sql` and binds the parameters in order.
inline tl::expected<db::SqliteStatement, DatabaseError> bound_statement(db::SqliteConnection& conn,
                                                                       std::string_view sql,
                                                                       const std::vector<SqlParam>& params) {
    auto stmt = conn.prepare(sql);
    if (!stmt) return tl::unexpected(stmt.error());
    int index = 0;
    for (const auto& param : params) {
        ++index;
        tl::expected<void, DatabaseError> bound;
        if (std::holds_alternative<std::monostate>(param)) bound = stmt->bind_null(index);
        else if (const auto* i = std::get_if<std::int64_t>(&param)) bound = stmt->bind(index, *i);
        else if (const auto* d = std::get_if<double>(&param)) bound = stmt->bind(index, *d);
        else bound = stmt->bind(index, std::get<std::string>(param));
        if (!bound) return tl::unexpected(bound.error());
    }
    return stmt;
}

// Prepares `sql`, binds the parameters in order and calls `on_row(statement)` for each row.
template <class OnRow>
tl::expected<void, DatabaseError> for_each_row(db::SqliteConnection& conn, std::string_view sql,
                                               const std::vector<SqlParam>& params, OnRow&& on_row) {
    auto stmt = bound_statement(conn, sql, params);
    if (!stmt) return tl::unexpected(stmt.error());
    for (;;) {
        auto row = stmt->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) return {};
        on_row(*stmt);
    }
}

// Every row of `sql` read into `Row` by column name (db::read_rows).
template <class Row>
tl::expected<std::vector<Row>, DatabaseError> rows_by_name(db::SqliteConnection& conn, std::string_view sql,
                                                           const std::vector<SqlParam>& params) {
    auto stmt = bound_statement(conn, sql, params);
    if (!stmt) return tl::unexpected(stmt.error());
    return db::read_rows<Row>(*stmt);
}

inline std::optional<std::int64_t> optional_int(db::SqliteStatement& row, int column) {
    if (row.column_is_null(column)) return std::nullopt;
    return row.column_int64(column);
}
inline std::optional<double> optional_real(db::SqliteStatement& row, int column) {
    if (row.column_is_null(column)) return std::nullopt;
    return row.column_double(column);
}

inline std::vector<SqlParam> id_params(const std::vector<std::int64_t>& ids) {
    return {ids.begin(), ids.end()};
}

}  // namespace larkspin::mixes
