#pragma once
// Reading a track listing's records straight from its statement: every field
// but the two thumbnail flags is a column of the same name (db::read_row's
// rules and errors); the flags read as false and are set once the rows are in.
// A whole-library listing holds a hundred thousand rows, so each row is read in
// place at the end of the list, the list grows in buffers advised for huge pages
// and the columns are looked up once per statement.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>
#include <tuple>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/base/huge_pages.hpp"
#include "core/db/row.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::library::listing_rows {

namespace detail {

inline bool is_thumbnail_flag(std::string_view key) { return key == "artwork_has_1x" || key == "artwork_has_2x"; }

template <class Row>
void grow(std::vector<Row>& rows) {
    const std::size_t capacity = std::max<std::size_t>(64, rows.capacity() * 2);
    std::vector<Row> next;
    next.reserve(capacity);
    base::advise_huge_pages(next.data(), capacity * sizeof(Row));
    std::move(rows.begin(), rows.end(), std::back_inserter(next));
    rows = std::move(next);
}

}  // namespace detail

template <class Row>
tl::expected<std::vector<Row>, DatabaseError> read(db::SqliteStatement& stmt) {
    const auto desc = describe(wire::Tag<Row>{});
    const auto columns = db::detail::field_columns<Row>(stmt);
    std::vector<Row> rows;
    for (;;) {
        auto more = stmt.step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) return rows;
        if (rows.size() == rows.capacity()) detail::grow(rows);
        Row& out = rows.emplace_back();
        tl::expected<void, DatabaseError> result;
        std::size_t i = 0;
        std::apply(
            [&](const auto&... field) {
                ((result = result ? [&]() -> tl::expected<void, DatabaseError> {
                      const auto& index = columns[i++];
                      if (detail::is_thumbnail_flag(field.key)) return {};
                      if (!index) return tl::unexpected(db::detail::decode_error(field.key, "no such column in the result"));
                      return db::detail::read_column(stmt, *index, field.key, out.*(field.member));
                  }()
                                 : result),
                 ...);
            },
            desc.fields);
        if (!result) {
            stmt.reset();
            return tl::unexpected(result.error());
        }
    }
}

}  // namespace larkspin::library::listing_rows
