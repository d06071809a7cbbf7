/*
 * Answers the plain track lists from the active profile's database. Each function takes the
 * profile first and hands a failure there straight back, then reads through the repository's
 * statements. The full list goes from statement to JSON text with no vector of records between,
 * while the liked list collects its rows first and adds the thumbnail flags afterwards. A size
 * hint that outlives the calls links one full listing to the next.
 */
#include "app/library/tracks/track_lists.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/library/tracks/listing_size_hint.hpp"
#include "app/library/tracks/streamed_page.hpp"
#include "app/library/tracks/track_sort.hpp"
#include "app/state/app_state.hpp"
#include "core/artwork/thumbnails.hpp"
#include "core/base/blocking_task.hpp"
#include "core/repository/result.hpp"
#include "core/repository/tracks.hpp"

namespace larkspin::library {

namespace {

// Which listing a text size was noted for.
struct TrackListKey {
    // Sort order and direction are not part of the key: they change the sequence of the rows, not
    // which rows are listed, so the text length stays the same. The profile is part of it because
    // the noted sizes outlast a change of profile.
    std::int64_t profile_id = 0;
    std::optional<std::int64_t> library_id;
    std::optional<std::int64_t> artist_id;
    bool operator==(const TrackListKey&) const = default;
};

}  // namespace

tl::expected<wire::RawJson, AppError> list_tracks(const AppState& state, std::optional<std::int64_t> library_id,
                                                  const std::optional<std::string>& order_by,
                                                  const std::optional<std::string>& direction,
                                                  std::optional<std::int64_t> artist_id) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    // Both names refer into `active`, so it has to stay in place until their last use.
    auto& [leased, profile_id] = *active;
    const auto artwork_dir = state.paths().profile_artwork_dir(profile_id);
    const auto sort = browse::parse_track_sort(order_by, direction);
    // The repository's own statement, its rows written out as they are read.
    const std::string& sql = track_sql::full_list_sql(sort.order, sort.direction);
    // One object for all calls, so a length noted by one call can serve a later call with an equal
    // key.
    static ListingSizeHint<TrackListKey> sizes;
    const TrackListKey key{profile_id, library_id, artist_id};
    // The rows' thumbnail look-ups run as they are read; work that throws did not complete.
    auto joined = base::run_blocking_task([&] {
        return leased->with_connection([&](db::SqliteConnection& conn) -> tl::expected<wire::RawJson, DatabaseError> {
            auto stmt = conn.bound(sql, library_id, artist_id);
            if (!stmt) return tl::unexpected(stmt.error());
            return stream_track_page<TrackPage, TrackListItem>(
                **stmt, thumbnails::path_text(artwork_dir), artwork_dir, sizes.room(key),
                [](const TrackListItem& item) { return item.artwork_hash.has_value(); });
        });
    });
    // Two results are nested: the outer one fails with a text when the work threw, the inner one
    // with the statement's database error. The outer is tested first because `*joined` may be read
    // only on success.
    if (!joined) return tl::unexpected(AppError::other("list_tracks join: " + joined.error()));
    auto& page = *joined;
    if (!page) return tl::unexpected(AppError(repository::database_error(std::move(page.error()))));
    // Noted only for a finished page, and before the move below, after which the text's length is
    // no longer known.
    sizes.note(key, page->text.size());
    return std::move(*page);
}

tl::expected<TrackPage, AppError> list_liked_tracks(const AppState& state) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    const auto artwork_dir = state.paths().profile_artwork_dir(profile_id);
    // Reading the artwork folder takes about as long as the statement; the two overlap.
    auto listed = track_list::list_thumbnails_ahead(artwork_dir);
    auto rows = TrackRepository(*leased).liked_tracks();
    // Returning here also destroys `listed`, which waits for the folder read to end, so a failed
    // statement is not reported before that.
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    auto page = base::run_blocking_task(
        [&] { return track_list::track_page(std::move(*rows), artwork_dir, std::move(listed)); });
    if (!page) return tl::unexpected(AppError::other("list_liked_tracks join: " + page.error()));
    return std::move(*page);
}

// Ids need no artwork folder, so the pool is enough and the profile id is not asked for.
tl::expected<std::vector<std::int64_t>, AppError> list_liked_track_ids(const AppState& state) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto ids = TrackRepository(**leased).liked_track_ids();
    if (!ids) return tl::unexpected(AppError(std::move(ids.error())));
    return std::move(*ids);
}

}  // namespace larkspin::library
