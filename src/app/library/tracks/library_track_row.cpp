#include "app/library/tracks/library_track_row.hpp"

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>

#include "core/db/row.hpp"

namespace larkspin::library {

namespace {

bool is_thumbnail_flag(std::string_view key) { return key == "artwork_has_1x" || key == "artwork_has_2x"; }

}  // namespace

// Whole-library pages hold a hundred thousand rows: each row is read in place at
// the end of the list (no temporary record to move) and the columns are looked up
// once per statement.
tl::expected<std::vector<LibraryTrackRow>, DatabaseError> read_library_track_rows(db::SqliteStatement& stmt) {
    const auto desc = describe(wire::Tag<LibraryTrackRow>{});
    const auto columns = db::detail::field_columns<LibraryTrackRow>(stmt);
    std::vector<LibraryTrackRow> rows;
    for (;;) {
        auto more = stmt.step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) return rows;
        LibraryTrackRow& out = rows.emplace_back();
        tl::expected<void, DatabaseError> result;
        std::size_t i = 0;
        std::apply(
            [&](const auto&... field) {
                ((result = result ? [&]() -> tl::expected<void, DatabaseError> {
                      const auto& index = columns[i++];
                      if (is_thumbnail_flag(field.key)) return {};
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

}  // namespace larkspin::library
