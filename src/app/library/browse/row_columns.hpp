#pragma once
// Reading a listing's answer record straight from its statement when some of the
// record's fields are not columns (the thumbnail flags, which the listing fills in
// after it has looked at the disk). Those fields keep their default value; every
// other field follows db::read_row's rules.
#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <tuple>
#include <vector>

#include <tl/expected.hpp>

#include "core/db/row.hpp"

namespace larkspin::library::browse {

template <class T>
tl::expected<std::vector<T>, DatabaseError> read_rows_except(db::SqliteStatement& stmt,
                                                            std::initializer_list<std::string_view> not_columns) {
    const auto desc = describe(wire::Tag<T>{});
    const auto skipped = [&](std::string_view key) {
        return std::find(not_columns.begin(), not_columns.end(), key) != not_columns.end();
    };
    // The columns are looked up once per statement, not once per row.
    const auto columns = db::detail::field_columns<T>(stmt);
    std::vector<T> rows;
    for (;;) {
        auto more = stmt.step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) return rows;
        T out{};
        tl::expected<void, DatabaseError> result;
        std::size_t i = 0;
        std::apply(
            [&](const auto&... field) {
                ((result = result ? [&]() -> tl::expected<void, DatabaseError> {
                      // Counted on every field, before any is skipped.
                      const auto index = columns[i++];
                      if (skipped(field.key)) return {};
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
        rows.push_back(std::move(out));
    }
}

}  // namespace larkspin::library::browse
