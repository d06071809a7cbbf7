#include "app/remote_library/mirror/remote_overview.hpp"

#include "app/remote/projection_store.hpp"
#include "core/db/row.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::remote_library::mirror {

namespace {

constexpr std::string_view kOverviewCounts =
    "SELECT (SELECT count(*) FROM remote_playlist) AS playlists,\n"
    "       (SELECT count(*) FROM remote_favorite) AS favorites,\n"
    "       (SELECT count(*) FROM remote_rating) AS ratings,\n"
    "       (SELECT count(*) FROM remote_history) AS history,\n"
    "       (SELECT count(*) FROM remote_share) AS shares,\n"
    "       (SELECT count(*) FROM remote_queue_track) AS queue_tracks,\n"
    "       (SELECT count(*) FROM remote_track) AS cached_tracks,\n"
    "       (SELECT count(*) FROM remote_mutation WHERE failed_at IS NULL) AS pending_changes,\n"
    "       (SELECT count(*) FROM remote_mutation WHERE failed_at IS NOT NULL) AS failed_changes";

}  // namespace

tl::expected<RemoteOverview, AppError> overview(db::SqliteConnection& conn) {
    auto stmt = conn.bound(kOverviewCounts);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    auto rows = db::read_rows<RemoteOverview>(**stmt);
    if (!rows) return tl::unexpected(AppError(rows.error()));
    RemoteOverview counts = rows->empty() ? RemoteOverview{} : (*rows)[0];
    auto dangling = remote::projection::dangling_track_ids(conn);
    if (!dangling) return tl::unexpected(dangling.error());
    counts.tracks_awaiting_metadata = static_cast<std::int64_t>(dangling->size());
    return counts;
}

}  // namespace larkspin::remote_library::mirror
