#pragma once
// Rows of one statement on a pool, read by column name into a described record
// (db::read_rows), with the values bound by the caller: the shape every
// discovery query shares. Blocking.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"

namespace larkspin::discovery {

// Binds `values` to the parameters from `first` on, in order.
template <class Value>
tl::expected<void, DatabaseError> bind_list(db::SqliteStatement& stmt, int first, std::span<const Value> values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (auto bound = stmt.bind(first + static_cast<int>(i), values[i]); !bound) return bound;
    }
    return {};
}

// `bind(stmt)` binds the parameters and answers tl::expected<void, DatabaseError>.
template <class Row, class Bind>
tl::expected<std::vector<Row>, DatabaseError> query_rows(db::Pool& pool, std::string_view sql, Bind&& bind) {
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::vector<Row>, DatabaseError> {
        auto stmt = conn.prepare(sql);
        if (!stmt) return tl::unexpected(stmt.error());
        if (auto bound = bind(*stmt); !bound) return tl::unexpected(bound.error());
        return db::read_rows<Row>(*stmt);
    });
}

}  // namespace larkspin::discovery
