/*
 * Collects the row counts of the account's tables with one statement, then adds the number of
 * track ids that dangling_track_ids returns. These are two separate reads, so they show the same
 * moment only if the caller's connection already holds a transaction.
 */
#include "app/remote_library/mirror/remote_overview.hpp"

#include "app/remote/projection_store.hpp"
#include "core/db/row.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::remote_library::mirror::read {

namespace {

// Favourites and ratings are counted for all entity types together. The two mutation counts split
// one table on failed_at, so each row falls in exactly one: five rows, two with failed_at set,
// give 3 pending and 2 failed.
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

// The nine counts of the statement, read by column name.
struct OverviewCounts {
    std::int64_t playlists = 0, favorites = 0, ratings = 0, history = 0, shares = 0, queue_tracks = 0,
                 cached_tracks = 0, pending_changes = 0, failed_changes = 0;
};
// These names must match the aliases in the statement.
constexpr auto describe(wire::Tag<OverviewCounts>) {
    using T = OverviewCounts;
    return wire::record<T>("OverviewCounts", wire::field("playlists", &T::playlists),
                           wire::field("favorites", &T::favorites), wire::field("ratings", &T::ratings),
                           wire::field("history", &T::history), wire::field("shares", &T::shares),
                           wire::field("queue_tracks", &T::queue_tracks),
                           wire::field("cached_tracks", &T::cached_tracks),
                           wire::field("pending_changes", &T::pending_changes),
                           wire::field("failed_changes", &T::failed_changes));
}

}  // namespace

tl::expected<RemoteOverview, AppError> overview(db::SqliteConnection& conn) {
    auto stmt = conn.bound(kOverviewCounts);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    auto rows = db::read_rows<OverviewCounts>(**stmt);
    if (!rows) return tl::unexpected(AppError(rows.error()));
    // A SELECT without FROM gives one row, so the zeros are only a fallback.
    const OverviewCounts read = rows->empty() ? OverviewCounts{} : (*rows)[0];
    // Filled by position, so the order must follow the fields of RemoteOverview. The literal 0
    // holds the place of the count set below.
    RemoteOverview counts{read.playlists,    read.favorites,     read.ratings, read.history,
                          read.shares,       read.queue_tracks,  read.cached_tracks, 0,
                          read.pending_changes, read.failed_changes};
    auto dangling = remote::projection::dangling_track_ids(conn);
    if (!dangling) return tl::unexpected(dangling.error());
    counts.tracks_awaiting_metadata = static_cast<std::int64_t>(dangling->size());
    return counts;
}

}  // namespace larkspin::remote_library::mirror::read
