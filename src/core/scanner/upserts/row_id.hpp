#pragma once
// The one-id look-up the upserts share: the first column of the first row of a
// statement, as an id, or none when there is no row or the value is NULL.
#include <cstdint>
#include <optional>
#include <string_view>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::scanner::upserts {

template <class... Values>
tl::expected<std::optional<std::int64_t>, DatabaseError> optional_row_id(db::SqliteConnection& conn,
                                                                         std::string_view sql,
                                                                         const Values&... values) {
    auto stmt = conn.bound(sql, values...);
    if (!stmt) return tl::unexpected(stmt.error());
    auto row = (*stmt)->step();
    if (!row) return tl::unexpected(row.error());
    if (!*row || (*stmt)->column_is_null(0)) return std::optional<std::int64_t>{};
    return std::optional<std::int64_t>{(*stmt)->column_int64(0)};
}

// Runs a cached statement with the values bound to ?1, ?2, ... to completion.
template <class... Values>
tl::expected<void, DatabaseError> run_bound(db::SqliteConnection& conn, std::string_view sql, const Values&... values) {
    auto stmt = conn.bound(sql, values...);
    if (!stmt) return tl::unexpected(stmt.error());
    return (*stmt)->run();
}

}  // namespace larkspin::scanner::upserts
