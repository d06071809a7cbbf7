/*
 * Reads what a detail view shows of one track: the track itself with its artwork paths, its
 * credits, and its artist and genre names. The two name lists share one helper and differ only in
 * their statement, while the credits come from a single row of two subqueries. Each function
 * leases the active profile's database for itself, so separate calls are not one snapshot.
 */
#include "app/library/tracks/track_detail.hpp"

#include <string_view>
#include <utility>

#include "app/state/app_state.hpp"
#include "core/db/row.hpp"
#include "core/repository/tracks.hpp"

namespace larkspin::library {

namespace {

// Two scalar subqueries without an outer FROM always give exactly one row, with NULL where nothing
// is found, so a track without an album can still show its composer. ?1 is used twice but bound
// once.
constexpr std::string_view kTrackCreditsSql =
    "SELECT (SELECT al.album_artist\n"
    "        FROM track t JOIN album al ON al.id = t.album_id\n"
    "        WHERE t.id = ?1),\n"
    "       (SELECT value FROM track_tag WHERE track_id = ?1 AND key = ?2)";
constexpr std::string_view kTrackComposerKey = "COMPOSER";

// The stored position decides the order, so the names come back in the track's own artist order
// rather than alphabetically.
constexpr std::string_view kTrackArtistsSql =
    "SELECT ar.name\n"
    "         FROM track_artist ta\n"
    "         JOIN artist ar ON ar.id = ta.artist_id\n"
    "         WHERE ta.track_id = ?\n"
    "         ORDER BY ta.position";

// FOLD is not one of SQLite's built-in collations: the connection has to have it registered, or
// preparing this statement fails.
constexpr std::string_view kTrackGenresSql =
    "SELECT g.name\n"
    "         FROM track_genre tg\n"
    "         JOIN genre g ON g.id = tg.genre_id\n"
    "         WHERE tg.track_id = ?\n"
    "         ORDER BY g.name COLLATE FOLD";

// The first column of every row as text; a NULL or non-text value fails.
tl::expected<std::vector<std::string>, AppError> track_detail_names(const AppState& state, std::string_view sql,
                                                                    std::int64_t track_id) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto names = (*leased)->with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::vector<std::string>, DatabaseError> {
            auto stmt = conn.bound(sql, track_id);
            if (!stmt) return tl::unexpected(stmt.error());
            std::vector<std::string> out;
            // Ends only by a return: the full list after the last row, or the first error, which
            // drops the names read so far.
            for (;;) {
                auto more = (*stmt)->step();
                if (!more) return tl::unexpected(more.error());
                if (!*more) return out;
                std::string name;
                if (auto read = db::detail::read_column(**stmt, 0, "name", name); !read)
                    return tl::unexpected(read.error());
                out.push_back(std::move(name));
            }
        });
    if (!names) return tl::unexpected(AppError(CoreError(CoreError::Database{std::move(names.error())})));
    return std::move(*names);
}

}  // namespace

tl::expected<std::optional<TrackView>, AppError> get_track(const AppState& state, std::int64_t track_id) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    // Pool and profile id come from one call, so the artwork directory belongs to the same profile
    // as the row even if the active profile changes meanwhile. Both names refer into `active`,
    // which must outlive them.
    auto& [leased, profile_id] = *active;
    const auto artwork_dir = state.paths().profile_artwork_dir(profile_id);
    auto row = TrackRepository(*leased).get(track_id);
    if (!row) return tl::unexpected(AppError(std::move(row.error())));
    // An unknown id is not an error but an empty answer, unlike a failed read just above.
    if (!*row) return std::nullopt;
    return artwork::attach_artwork_paths(std::move(**row), artwork_dir);
}

tl::expected<TrackCredits, AppError> get_track_credits(const AppState& state, std::int64_t track_id) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto credits =
        (*leased)->with_connection([&](db::SqliteConnection& conn) -> tl::expected<TrackCredits, DatabaseError> {
            // Bound in parameter order: the track id is ?1 and the composer key ?2.
            auto stmt = conn.bound(kTrackCreditsSql, track_id, kTrackComposerKey);
            if (!stmt) return tl::unexpected(stmt.error());
            auto more = (*stmt)->step();
            if (!more) return tl::unexpected(more.error());
            TrackCredits out;
            if (!*more) return out;
            // The columns are read by position, so their order in the statement must match: 0 is
            // the album artist, 1 the composer.
            if (auto r = db::detail::read_column(**stmt, 0, "album_artist", out.album_artist); !r)
                return tl::unexpected(r.error());
            if (auto r = db::detail::read_column(**stmt, 1, "composer", out.composer); !r)
                return tl::unexpected(r.error());
            return out;
        });
    if (!credits) return tl::unexpected(AppError(CoreError(CoreError::Database{std::move(credits.error())})));
    return std::move(*credits);
}

// An id without linked artists, or one that names no track, gives an empty list and no error.
tl::expected<std::vector<std::string>, AppError> get_track_artists(const AppState& state, std::int64_t track_id) {
    return track_detail_names(state, kTrackArtistsSql, track_id);
}

// As with the artists, no matching row means an empty list.
tl::expected<std::vector<std::string>, AppError> get_track_genres(const AppState& state, std::int64_t track_id) {
    return track_detail_names(state, kTrackGenresSql, track_id);
}

}  // namespace larkspin::library
