#pragma once
// The one-statement read most listings make: bind the values, read every row as
// a described record, and answer a failure as the "database error: …" text.
// Blocking.
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/repository/result.hpp"

namespace larkspin::library {

template <class Row, class... Values>
tl::expected<std::vector<Row>, AppError> select_rows(db::Pool& pool, std::string_view sql, const Values&... values) {
    auto rows = pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::vector<Row>, DatabaseError> {
            auto stmt = conn.bound(sql, values...);
            if (!stmt) return tl::unexpected(stmt.error());
            return db::read_rows<Row>(**stmt);
        });
    if (!rows) return tl::unexpected(AppError(repository::database_error(std::move(rows.error()))));
    return std::move(*rows);
}

}  // namespace larkspin::library
