#pragma once
// Result rows read by column name: each field takes the column of the same name
// (a name or an alias in the query), whatever its position; extra columns are not
// read. A record is read through its wire description, so one description serves
// both its JSON form and its row form:
//
//   auto rows = db::read_rows<RecentPlay>(*stmt);     // every row of the statement
//   auto one = db::read_row<TrackDto>(*stmt);          // the current row
//
// A non-optional field fails on NULL, on a missing column and on a value of another
// storage type, with an error (Kind::Decode) naming the column; an optional field
// reads NULL as no value. SQLite keeps whatever bytes it was given as TEXT, so a
// text is checked to be UTF-8 and fails the row (naming the column) when it is
// not. Integers read into any integral type that holds them and into bool (0 or
// 1); a real column reads into floating types, and so does an integer one (an
// expression or a column without REAL affinity gives integral values as integers).
//
// Two presence rules a record may choose beside its describe():
//   constexpr bool null_reads_zero(wire::Tag<Row>) { return true; }
// makes a NULL in a non-optional field read as its zero value (0, 0.0, the empty
// text) rather than fail: the browse and listening rows, whose queries leave
// grouped sums and joined names NULL where nothing matched. And a field described
// with a default (default_init(), default_value()) reads that default when the
// query has no column of its name, so one record serves queries with and without it.
// A record may also choose that its floating fields take REAL values only:
//   constexpr bool reals_refuse_integers(wire::Tag<Row>) { return true; }
// for rows whose real columns all have REAL affinity, where an INTEGER value can
// only come from a query that computed the wrong thing.
#include <array>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <tl/expected.hpp>

#include "core/db/sqlite.hpp"
#include "core/base/error.hpp"
#include "core/base/utf8_valid.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::db {

namespace detail {

DatabaseError decode_error(std::string_view column, std::string_view problem);
std::string_view storage_name(SqliteStatement::ColumnType type);

// A column of storage type `found` where a field wants `wanted` ("INTEGER", "TEXT"...).
DatabaseError mismatch_error(std::string_view column, std::string_view wanted, SqliteStatement::ColumnType found);

// A TEXT value whose bytes are not UTF-8.
DatabaseError invalid_text_error(std::string_view column);

// Whether the record Row reads NULL in a non-optional field as its zero value.
template <class Row>
constexpr bool null_is_zero() {
    if constexpr (requires { null_reads_zero(wire::Tag<Row>{}); }) return null_reads_zero(wire::Tag<Row>{});
    else return false;
}

// Whether the record Row reads only REAL values into its floating fields.
template <class Row>
constexpr bool real_is_strict() {
    if constexpr (requires { reals_refuse_integers(wire::Tag<Row>{}); }) return reals_refuse_integers(wire::Tag<Row>{});
    else return false;
}

// Reads one column, already taken from the statement as `cell`, into a field;
// `NullIsZero` as the record's null_reads_zero() says, `StrictReal` as its
// reals_refuse_integers().
template <bool NullIsZero = false, bool StrictReal = false, class T>
tl::expected<void, DatabaseError> read_cell(const SqliteStatement::ColumnCell& cell, std::string_view name, T& out) {
    using Type = SqliteStatement::ColumnType;
    const Type type = cell.type;
    if constexpr (wire::detail::is_optional<T>::value) {
        if (type == Type::Null) {
            out.reset();
            return {};
        }
        // Read in place: a text goes straight from the statement into the
        // field, with no temporary to move from. A failed read leaves a value
        // the caller drops with the row.
        if (!out) out.emplace();
        return read_cell<false, StrictReal>(cell, name, *out);
    } else {
        if (type == Type::Null) {
            if constexpr (!NullIsZero) return tl::unexpected(decode_error(name, "unexpected null"));
            out = T{};
            return {};
        }
        const auto mismatch = [&](std::string_view wanted) { return tl::unexpected(mismatch_error(name, wanted, type)); };
        if constexpr (std::is_same_v<T, bool>) {
            if (type != Type::Integer) return mismatch("INTEGER");
            out = cell.integer != 0;
        } else if constexpr (std::is_integral_v<T>) {
            if (type != Type::Integer) return mismatch("INTEGER");
            const std::int64_t v = cell.integer;
            if constexpr (std::is_signed_v<T>) {
                if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
                    return tl::unexpected(decode_error(name, "value out of range"));
            } else {
                if (v < 0 || static_cast<std::uint64_t>(v) > std::numeric_limits<T>::max())
                    return tl::unexpected(decode_error(name, "value out of range"));
            }
            out = static_cast<T>(v);
        } else if constexpr (std::is_floating_point_v<T>) {
            // A column without REAL affinity (an expression, a literal) gives
            // integral values as integers.
            if (type == Type::Integer && !StrictReal) out = static_cast<T>(cell.integer);
            else if (type == Type::Real) out = static_cast<T>(cell.real);
            else return mismatch("REAL");
        } else if constexpr (std::is_same_v<T, std::string>) {
            if (type != Type::Text) return mismatch("TEXT");
            if (!base::is_valid_utf8(cell.bytes)) return tl::unexpected(invalid_text_error(name));
            out.assign(cell.bytes);
        } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
            if (type != Type::Blob) return mismatch("BLOB");
            const auto* data = reinterpret_cast<const std::uint8_t*>(cell.bytes.data());
            out.assign(data, data + cell.bytes.size());
        } else {
            static_assert(sizeof(T) == 0, "no row form for this field type");
        }
        return {};
    }
}

template <bool NullIsZero = false, bool StrictReal = false, class T>
tl::expected<void, DatabaseError> read_column(const SqliteStatement& stmt, int index, std::string_view name, T& out) {
    return read_cell<NullIsZero, StrictReal>(stmt.column_cell(index), name, out);
}

}  // namespace detail

// The index of the column called `name` in the statement's result, or none.
std::optional<int> column_index(const SqliteStatement& stmt, std::string_view name);

// Reads one column of the current row by name.
template <class T>
tl::expected<T, DatabaseError> column(const SqliteStatement& stmt, std::string_view name) {
    const auto index = column_index(stmt, name);
    // A nullable field still needs its column: a query that forgot it is a bug.
    if (!index) return tl::unexpected(detail::decode_error(name, "no such column in the result"));
    T out{};
    auto read = detail::read_column(stmt, *index, name, out);
    if (!read) return tl::unexpected(read.error());
    return out;
}

namespace detail {

template <class T>
constexpr std::size_t field_count() {
    return base::pack_size_v<decltype(describe(wire::Tag<T>{}).fields)>;
}

// Where each field's column stands in the statement's result, looked up once per
// statement rather than once per row.
template <class T>
std::array<std::optional<int>, field_count<T>()> field_columns(const SqliteStatement& stmt) {
    std::array<std::optional<int>, field_count<T>()> columns{};
    const auto desc = describe(wire::Tag<T>{});
    std::size_t i = 0;
    base::apply([&](const auto&... field) { ((columns[i++] = column_index(stmt, field.key)), ...); }, desc.fields);
    return columns;
}

template <class T>
tl::expected<T, DatabaseError> read_row_at(const SqliteStatement& stmt,
                                           const std::array<std::optional<int>, field_count<T>()>& columns) {
    T out{};
    tl::expected<void, DatabaseError> result;
    const auto desc = describe(wire::Tag<T>{});
    std::size_t i = 0;
    base::apply(
        [&](const auto&... field) {
            ((result = result ? [&]() -> tl::expected<void, DatabaseError> {
                  const auto& index = columns[i];
                  if (!index) {
                      if constexpr (std::remove_cvref_t<decltype(field)>::has_default) {
                          field.apply_default(out.*(field.member));
                          return {};
                      }
                      return tl::unexpected(decode_error(field.key, "no such column in the result"));
                  }
                  return read_column<null_is_zero<T>(), real_is_strict<T>()>(stmt, *index, field.key,
                                                                             out.*(field.member));
              }()
                             : result,
              ++i),
             ...);
        },
        desc.fields);
    if (!result) return tl::unexpected(result.error());
    return out;
}

}  // namespace detail

// Reads the current row into a record described for the wire layer.
template <class T>
tl::expected<T, DatabaseError> read_row(const SqliteStatement& stmt) {
    return detail::read_row_at<T>(stmt, detail::field_columns<T>(stmt));
}

// Steps the statement once: its first row read into a record, or none when it
// has no row.
template <class T>
tl::expected<std::optional<T>, DatabaseError> first_row(SqliteStatement& stmt) {
    auto more = stmt.step();
    if (!more) return tl::unexpected(more.error());
    if (!*more) return std::optional<T>();
    auto row = read_row<T>(stmt);
    if (!row) return tl::unexpected(std::move(row.error()));
    return std::optional<T>(std::move(*row));
}

// Steps the statement to its end, handing each row to `take` as it is read,
// none kept.
template <class T, class Take>
tl::expected<void, DatabaseError> each_row(SqliteStatement& stmt, Take&& take) {
    const auto columns = detail::field_columns<T>(stmt);
    for (;;) {
        auto more = stmt.step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) return {};
        auto row = detail::read_row_at<T>(stmt, columns);
        if (!row) {
            stmt.reset();
            return tl::unexpected(row.error());
        }
        take(std::move(*row));
    }
}

// Steps the statement to its end, reading every row.
template <class T>
tl::expected<std::vector<T>, DatabaseError> read_rows(SqliteStatement& stmt) {
    std::vector<T> rows;
    auto read = each_row<T>(stmt, [&rows](T&& row) { rows.push_back(std::move(row)); });
    if (!read) return tl::unexpected(read.error());
    return rows;
}

}  // namespace larkspin::db
