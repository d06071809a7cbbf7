#include "app/remote/changes/track_tags.hpp"

#include "core/db/sqlite.hpp"

namespace larkspin::remote::projection {

namespace {
constexpr std::string_view kTrackTags =
    "SELECT title, artist, genre, year, track_no, disc_no FROM remote_track WHERE remote_id = ?";

std::optional<std::int64_t> optional_int(const db::SqliteStatement& row, int column) {
    if (row.column_type(column) == db::SqliteStatement::ColumnType::Null) return std::nullopt;
    return row.column_int64(column);
}
}  // namespace

tl::expected<std::optional<RemoteTrackTags>, AppError> load_track_tags(db::SqliteConnection& executor,
                                                                       std::string_view track_id) {
    auto stmt = executor.bound(kTrackTags, track_id);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    auto row = (*stmt)->step();
    if (!row) return tl::unexpected(AppError(row.error()));
    if (!*row) return std::nullopt;
    const db::SqliteStatement& r = **stmt;
    return RemoteTrackTags{r.column_text(0).value_or(""), r.column_text(1), r.column_text(2), optional_int(r, 3),
                           optional_int(r, 4), optional_int(r, 5)};
}

}  // namespace larkspin::remote::projection
