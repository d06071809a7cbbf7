#pragma once
// Reading a listing's answer record straight from its statement when some of the
// record's fields are not columns (the thumbnail flags, which the listing fills in
// after it has looked at the disk). Those fields are left as they are; every
// other field follows db::read_row's rules.
// A listing answered while its rows are read takes them one at a time into one
// record (RowsExcept). A listing kept whole reads each row in place at the end of
// the list, which grows in buffers advised for huge pages.
#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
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

// Which of T's fields, in their order, are named in `not_columns`: fields a
// listing fills in itself rather than reading from a column.
template <class T>
std::array<bool, db::detail::field_count<T>()> skipped_fields(std::initializer_list<std::string_view> not_columns) {
    std::array<bool, db::detail::field_count<T>()> skipped{};
    std::size_t k = 0;
    base::apply(
        [&](const auto&... field) {
            ((skipped[k++] = std::find(not_columns.begin(), not_columns.end(), field.key) != not_columns.end()), ...);
        },
        describe(wire::Tag<T>{}).fields);
    return skipped;
}

// The place of each of T's fields in the reading order: the fields named in
// `read_order` at their places there, the others after them in field order.
template <class T>
std::array<std::size_t, db::detail::field_count<T>()> read_ranks(std::initializer_list<std::string_view> read_order) {
    std::array<std::size_t, db::detail::field_count<T>()> ranks{};
    auto place_of = [&](std::string_view key, std::size_t otherwise) {
        const auto found = std::find(read_order.begin(), read_order.end(), key);
        return found == read_order.end() ? otherwise : static_cast<std::size_t>(found - read_order.begin());
    };
    std::size_t k = 0;
    base::apply([&](const auto&... field) { ((ranks[k] = place_of(field.key, read_order.size() + k), ++k), ...); },
                describe(wire::Tag<T>{}).fields);
    return ranks;
}

// Reads the rows of one statement into records of type T, one row at a time,
// with the fields named in `not_columns` left as they are. The columns, and the
// fields that are none, are looked up once, when the reader is made.
// `read_order`, when given, is the order the columns are read in where it is not
// the record's: of two bad columns in one row, the one read first is named.
template <class T>
class RowsExcept {
public:
    RowsExcept(db::SqliteStatement& stmt, std::initializer_list<std::string_view> not_columns,
               std::initializer_list<std::string_view> read_order = {})
        : stmt_(stmt),
          columns_(db::detail::field_columns<T>(stmt)),
          skipped_(skipped_fields<T>(not_columns)),
          ranks_(read_ranks<T>(read_order)) {}

    // Steps to the next row: false at the end.
    tl::expected<bool, DatabaseError> step() { return stmt_.step(); }

    // Reads the row the statement stands on into `out`, every field but the
    // skipped ones. A failure resets the statement; `out` is then half read.
    tl::expected<void, DatabaseError> read(T& out) {
        tl::expected<void, DatabaseError> result;
        // The reading-order place of the failure kept in `result`: fields read
        // after it in that order are not read.
        std::size_t failed_at = std::numeric_limits<std::size_t>::max();
        std::size_t i = 0;
        base::apply(
            [&](const auto&... field) {
                (
                    [&] {
                        // Counted on every field, before any is skipped.
                        const std::size_t at = i++;
                        if (skipped_[at] || ranks_[at] > failed_at) return;
                        auto read = read_field(field, at, out);
                        if (read) return;
                        result = tl::unexpected(std::move(read.error()));
                        failed_at = ranks_[at];
                    }(),
                    ...);
            },
            describe(wire::Tag<T>{}).fields);
        if (!result) stmt_.reset();
        return result;
    }

private:
    template <class Field>
    tl::expected<void, DatabaseError> read_field(const Field& field, std::size_t at, T& out) {
        const auto& index = columns_[at];
        if (!index) return tl::unexpected(db::detail::decode_error(field.key, "no such column in the result"));
        return db::detail::read_column<db::detail::null_is_zero<T>(), db::detail::real_is_strict<T>()>(
            stmt_, *index, field.key, out.*(field.member));
    }

    db::SqliteStatement& stmt_;
    std::array<std::optional<int>, db::detail::field_count<T>()> columns_;
    std::array<bool, db::detail::field_count<T>()> skipped_;
    std::array<std::size_t, db::detail::field_count<T>()> ranks_;
};

namespace detail {

template <class T, class OnRow>
tl::expected<std::vector<T>, DatabaseError> read_all_rows(RowsExcept<T>& reader, db::SqliteStatement& stmt,
                                                          OnRow&& on_row, std::size_t expected_rows) {
    std::vector<T> rows;
    if (expected_rows > 0) grow_rows(rows, expected_rows);
    for (;;) {
        auto more = reader.step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) return rows;
        if (rows.size() == rows.capacity()) grow_rows(rows);
        if (auto read = reader.read(rows.emplace_back()); !read) return tl::unexpected(read.error());
        on_row(stmt);
    }
}

}  // namespace detail

// Every row in a list. `on_row(stmt)` runs after each row is read, while the
// statement still stands on it: for columns that are no field of the record
// (what an order reads).
// `expected_rows` (a listing's size the last time, say) is room made before the
// first row, so a listing as large as the last one is read without regrowing.
template <class T, class OnRow>
tl::expected<std::vector<T>, DatabaseError> read_rows_except(db::SqliteStatement& stmt,
                                                            std::initializer_list<std::string_view> not_columns,
                                                            OnRow&& on_row, std::size_t expected_rows = 0) {
    RowsExcept<T> reader(stmt, not_columns);
    return detail::read_all_rows(reader, stmt, std::forward<OnRow>(on_row), expected_rows);
}

template <class T>
tl::expected<std::vector<T>, DatabaseError> read_rows_except(db::SqliteStatement& stmt,
                                                            std::initializer_list<std::string_view> not_columns) {
    return read_rows_except<T>(stmt, not_columns, [](const db::SqliteStatement&) {});
}

// Every row in a list, the columns read in `read_order` (see RowsExcept).
template <class T>
tl::expected<std::vector<T>, DatabaseError> read_rows_except(db::SqliteStatement& stmt,
                                                            std::initializer_list<std::string_view> not_columns,
                                                            std::initializer_list<std::string_view> read_order) {
    RowsExcept<T> reader(stmt, not_columns, read_order);
    return detail::read_all_rows(reader, stmt, [](const db::SqliteStatement&) {}, 0);
}

}  // namespace larkspin::library::browse
