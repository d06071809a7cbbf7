#include "app/library/tracks/track_lists.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "app/library/tracks/listing_rows.hpp"
#include "app/library/tracks/track_sort.hpp"
#include "app/state/app_state.hpp"
#include "core/artwork/thumbnail_flags.hpp"
#include "core/artwork/thumbnails.hpp"
#include "core/repository/result.hpp"
#include "core/repository/tracks.hpp"

namespace larkspin::library {

namespace {

// The filter of the repository's track list; parameter 1 the library, 2 the artist.
constexpr std::string_view kListFilter =
    " WHERE (?1 IS NULL OR t.library_id = ?1)"
    " AND (?2 IS NULL OR al.artist_id = ?2 OR t.id IN (SELECT track_id FROM track_artist WHERE artist_id = ?2))"
    " AND t.is_available = 1 ";

// The repository's filtered list statement, word for word (the planner's plan,
// and with it the order of tied rows, stays the one of that statement), run
// here so that a whole library's rows are read straight into listed records
// rather than into track records first.
std::string list_statement(TrackOrder order, std::optional<SortDirection> direction) {
    std::string sql(track_sql::kProjection);
    sql += " FROM track t";
    sql += track_sql::kJoinsAfterTrack;
    sql += kListFilter;
    sql += track_sql::order_clause(order, direction);
    return sql;
}

}  // namespace

tl::expected<TrackPage, AppError> list_tracks(const AppState& state, std::optional<std::int64_t> library_id,
                                              const std::optional<std::string>& order_by,
                                              const std::optional<std::string>& direction,
                                              std::optional<std::int64_t> artist_id) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    const auto artwork_dir = state.paths().profile_artwork_dir(profile_id);
    const auto sort = browse::parse_track_sort(order_by, direction);
    const std::string sql = list_statement(sort.order, sort.direction);
    auto items = leased->with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::vector<TrackListItem>, DatabaseError> {
            auto stmt = conn.bound(sql, library_id, artist_id);
            if (!stmt) return tl::unexpected(stmt.error());
            return listing_rows::read<TrackListItem>(**stmt);
        });
    if (!items) return tl::unexpected(AppError(repository::database_error(std::move(items.error()))));
    thumbnails::set_thumbnail_flags(*items, artwork_dir);
    return TrackPage{thumbnails::path_text(artwork_dir), std::move(*items)};
}

tl::expected<TrackPage, AppError> list_liked_tracks(const AppState& state) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    const auto artwork_dir = state.paths().profile_artwork_dir(profile_id);
    // Reading the artwork folder takes about as long as the statement; the two overlap.
    auto listed = track_list::list_thumbnails_ahead(artwork_dir);
    auto rows = TrackRepository(*leased).liked_tracks();
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    return track_list::track_page(std::move(*rows), artwork_dir, std::move(listed));
}

tl::expected<std::vector<std::int64_t>, AppError> list_liked_track_ids(const AppState& state) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto ids = TrackRepository(**leased).liked_track_ids();
    if (!ids) return tl::unexpected(AppError(std::move(ids.error())));
    return std::move(*ids);
}

}  // namespace larkspin::library
