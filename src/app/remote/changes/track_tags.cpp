#include "app/remote/changes/track_tags.hpp"

#include "core/db/row.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::remote::projection {

namespace {
// Read by column name into the answer's record: a stored value of another type
// fails the read instead of filling the form with an empty title or a 0.
constexpr std::string_view kTrackTags =
    "SELECT title, artist, genre, year, track_no AS track_number, disc_no AS disc_number\n"
    "  FROM remote_track WHERE remote_id = ?";
}  // namespace

tl::expected<std::optional<RemoteTrackTags>, AppError> load_track_tags(db::SqliteConnection& executor,
                                                                       std::string_view track_id) {
    auto stmt = executor.bound(kTrackTags, track_id);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    auto rows = db::read_rows<RemoteTrackTags>(**stmt);
    if (!rows) return tl::unexpected(AppError(rows.error()));
    if (rows->empty()) return std::nullopt;
    return std::move(rows->front());
}

}  // namespace larkspin::remote::projection
