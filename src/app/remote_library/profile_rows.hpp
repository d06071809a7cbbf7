#pragma once
// Rows of the profile database read into described records (by column name,
// db/row.hpp) on a connection the pool lends for the one query; a failure is
// the database error. Blocking.
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"

namespace larkspin::remote_library {

// The first row of `sql` with `keys` bound, or none.
template <class T, class... Keys>
tl::expected<std::optional<T>, AppError> first_row(db::Pool& pool, std::string_view sql, const Keys&... keys) {
    auto got = pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::optional<T>, DatabaseError> {
        auto stmt = conn.bound(sql, keys...);
        if (!stmt) return tl::unexpected(stmt.error());
        return db::first_row<T>(**stmt);
    });
    if (!got) return tl::unexpected(AppError(std::move(got.error())));
    return std::move(*got);
}

// Every row of `sql` with `keys` bound, in the query's order.
template <class T, class... Keys>
tl::expected<std::vector<T>, AppError> all_rows(db::Pool& pool, std::string_view sql, const Keys&... keys) {
    auto got = pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::vector<T>, DatabaseError> {
        auto stmt = conn.bound(sql, keys...);
        if (!stmt) return tl::unexpected(stmt.error());
        return db::read_rows<T>(**stmt);
    });
    if (!got) return tl::unexpected(AppError(std::move(got.error())));
    return std::move(*got);
}

}  // namespace larkspin::remote_library
