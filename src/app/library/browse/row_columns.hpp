#pragma once
// Reading a listing's answer record straight from its statement when some of the
// record's fields are not columns (the thumbnail flags, which the listing fills in
// after it has looked at the disk). Those fields keep their default value; every
// other field follows db::read_row's rules.
// A whole-library listing holds a hundred thousand rows, so each row is read in
// place at the end of the list and the list grows in buffers advised for huge
// pages.
#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/huge_pages.hpp"
#include "core/db/row.hpp"

namespace larkspin::library::browse {

namespace detail {

template <class T>
void grow_rows(std::vector<T>& rows, std::size_t at_least = 0) {
    const std::size_t capacity = std::max<std::size_t>({64, rows.capacity() * 2, at_least});
    std::vector<T> next;
    next.reserve(capacity);
    base::advise_huge_pages(next.data(), capacity * sizeof(T));
    std::move(rows.begin(), rows.end(), std::back_inserter(next));
    rows = std::move(next);
}

}  // namespace detail

// `on_row(stmt)` runs after each row is read, while the statement still stands
// on it: for columns that are no field of the record (what an order reads).
// `expected_rows` (a listing's size the last time, say) is room made before the
// first row, so a listing as large as the last one is read without regrowing.
template <class T, class OnRow>
tl::expected<std::vector<T>, DatabaseError> read_rows_except(db::SqliteStatement& stmt,
                                                            std::initializer_list<std::string_view> not_columns,
                                                            OnRow&& on_row, std::size_t expected_rows = 0) {
    const auto desc = describe(wire::Tag<T>{});
    // The columns, and the fields that are none, are looked up once per statement.
    const auto columns = db::detail::field_columns<T>(stmt);
    std::array<bool, std::tuple_size_v<std::remove_cvref_t<decltype(desc.fields)>>> skipped{};
    std::size_t k = 0;
    std::apply(
        [&](const auto&... field) {
            ((skipped[k++] = std::find(not_columns.begin(), not_columns.end(), field.key) != not_columns.end()), ...);
        },
        desc.fields);
    std::vector<T> rows;
    if (expected_rows > 0) detail::grow_rows(rows, expected_rows);
    for (;;) {
        auto more = stmt.step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) return rows;
        if (rows.size() == rows.capacity()) detail::grow_rows(rows);
        T& out = rows.emplace_back();
        tl::expected<void, DatabaseError> result;
        std::size_t i = 0;
        std::apply(
            [&](const auto&... field) {
                ((result = result ? [&]() -> tl::expected<void, DatabaseError> {
                      // Counted on every field, before any is skipped.
                      const std::size_t at = i++;
                      if (skipped[at]) return {};
                      const auto& index = columns[at];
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
        on_row(stmt);
    }
}

template <class T>
tl::expected<std::vector<T>, DatabaseError> read_rows_except(db::SqliteStatement& stmt,
                                                            std::initializer_list<std::string_view> not_columns) {
    return read_rows_except<T>(stmt, not_columns, [](const db::SqliteStatement&) {});
}

}  // namespace larkspin::library::browse
