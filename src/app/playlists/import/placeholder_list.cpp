/*
 * Lists the placeholders of one playlist and deletes single ones, each with one SQL statement on a
 * connection of the active profile's pool. Both functions hold the lease on the pool until they
 * return, and turn database errors into AppError on the way out.
 */
#include "app/playlists/import/placeholder_list.hpp"

#include "app/state/app_state.hpp"
#include "core/db/row.hpp"
#include "core/repository/result.hpp"

namespace larkspin::playlists {
namespace {

// A placeholder shares its position with the track that follows it, hence the ">=". With tracks at
// positions 1 and 3 and a placeholder at 1, before_track_id is the track at 1, or the one at 3
// when the first is not available. With no available track left the subquery gives NULL, which is
// read as none.
constexpr std::string_view kListPlaceholders =
    "SELECT pp.id, pp.playlist_id, pp.position, pp.ordinal, pp.title, pp.artist, pp.album, pp.duration_ms, pp.isrc,"
    " pp.locator, pp.source, pp.added_at,"
    " (SELECT pt.track_id FROM playlist_track pt JOIN track t ON t.id = pt.track_id"
    " WHERE pt.playlist_id = pp.playlist_id AND pt.position >= pp.position AND t.is_available = 1"
    " ORDER BY pt.position LIMIT 1) AS before_track_id"
    " FROM playlist_placeholder pp WHERE pp.playlist_id = ? ORDER BY pp.position, pp.ordinal, pp.id";
constexpr std::string_view kRemovePlaceholder = "DELETE FROM playlist_placeholder WHERE id = ? RETURNING playlist_id";

}  // namespace

tl::expected<std::vector<PlaylistPlaceholder>, AppError> list_playlist_placeholders(const AppState& state,
                                                                                       std::int64_t playlist_id) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto rows = repository::lift((*leased)->with_connection(
        [playlist_id](db::SqliteConnection& conn) -> tl::expected<std::vector<PlaylistPlaceholder>, DatabaseError> {
            auto stmt = conn.bound(kListPlaceholders, playlist_id);
            if (!stmt) return tl::unexpected(stmt.error());
            return db::read_rows<PlaylistPlaceholder>(**stmt);
        }));
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    return std::move(*rows);
}

tl::expected<void, AppError> remove_playlist_placeholder(const AppState& state, std::int64_t placeholder_id) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto done = repository::lift((*leased)->with_connection(
        [placeholder_id](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
            auto stmt = conn.bound(kRemovePlaceholder, placeholder_id);
            if (!stmt) return tl::unexpected(stmt.error());
            // RETURNING makes a successful delete answer with a row first, so one step is not the
            // end of the statement. The loop steps on until no row comes; for an unknown id that
            // is the first step.
            while (true) {
                auto row = (*stmt)->step();
                if (!row) return tl::unexpected(row.error());
                if (!*row) return {};
            }
        }));
    if (!done) return tl::unexpected(AppError(std::move(done.error())));
    return {};
}

}  // namespace larkspin::playlists
