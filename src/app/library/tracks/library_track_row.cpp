#include "app/library/tracks/library_track_row.hpp"

#include <tuple>

#include "core/db/row.hpp"

namespace larkspin::library {

namespace {

bool is_thumbnail_flag(std::string_view key) { return key == "artwork_has_1x" || key == "artwork_has_2x"; }

tl::expected<LibraryTrackRow, DatabaseError> read_library_track_row(const db::SqliteStatement& stmt) {
    LibraryTrackRow out;
    tl::expected<void, DatabaseError> result;
    std::apply(
        [&](const auto&... field) {
            ((result = result ? [&]() -> tl::expected<void, DatabaseError> {
                  if (is_thumbnail_flag(field.key)) return {};
                  const auto index = db::column_index(stmt, field.key);
                  if (!index) return tl::unexpected(db::detail::decode_error(field.key, "no such column in the result"));
                  return db::detail::read_column(stmt, *index, field.key, out.*(field.member));
              }()
                             : result),
             ...);
        },
        describe(wire::Tag<LibraryTrackRow>{}).fields);
    if (!result) return tl::unexpected(result.error());
    return out;
}

}  // namespace

tl::expected<std::vector<LibraryTrackRow>, DatabaseError> read_library_track_rows(db::SqliteStatement& stmt) {
    std::vector<LibraryTrackRow> rows;
    for (;;) {
        auto more = stmt.step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) return rows;
        auto row = read_library_track_row(stmt);
        if (!row) {
            stmt.reset();
            return tl::unexpected(row.error());
        }
        rows.push_back(std::move(*row));
    }
}

}  // namespace larkspin::library
