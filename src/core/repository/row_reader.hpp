#pragma once
// Reading a described record from a row when one of its columns may be absent
// from the result: some records carry an owner id (`user_id`, `profile_id`) that
// no query of this program selects and that then reads as 0. Every other field
// follows db::read_row's rules.
#include <string_view>
#include <tuple>

#include <tl/expected.hpp>

#include "core/db/row.hpp"

namespace larkspin::repository {

template <class T>
tl::expected<T, DatabaseError> read_row_defaulting(const db::SqliteStatement& stmt, std::string_view may_be_missing) {
    T out{};
    tl::expected<void, DatabaseError> result;
    const auto desc = describe(wire::Tag<T>{});
    base::apply(
        [&](const auto&... field) {
            ((result = result ? [&]() -> tl::expected<void, DatabaseError> {
                  const auto index = db::column_index(stmt, field.key);
                  if (!index) {
                      if (field.key == may_be_missing) return {};
                      return tl::unexpected(db::detail::decode_error(field.key, "no such column in the result"));
                  }
                  return db::detail::read_column(stmt, *index, field.key, out.*(field.member));
              }()
                             : result),
             ...);
        },
        desc.fields);
    if (!result) return tl::unexpected(result.error());
    return out;
}

// Every row of the statement, read as above.
template <class T>
tl::expected<std::vector<T>, DatabaseError> read_rows_defaulting(db::SqliteStatement& stmt,
                                                                 std::string_view may_be_missing) {
    std::vector<T> rows;
    for (;;) {
        auto more = stmt.step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) return rows;
        auto row = read_row_defaulting<T>(stmt, may_be_missing);
        if (!row) {
            stmt.reset();
            return tl::unexpected(row.error());
        }
        rows.push_back(std::move(*row));
    }
}

}  // namespace larkspin::repository
