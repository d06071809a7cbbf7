/*
 * Answers the genre list and the detail of one genre from the active profile's database and
 * artwork folder. The list takes its counts from stored sums, moves the rows into wire items and
 * lets expand_rows add the thumbnail flags. The detail reads the genre first, then has
 * detail_tracks select its tracks, and derives count and duration from them. A list page names the
 * artwork folder once beside its rows, while the detail carries finished paths.
 */
#include "app/library/genres/genres.hpp"

#include "app/library/select_rows.hpp"

#include "core/base/blocking_task.hpp"
#include "core/artwork/thumbnail_flags.hpp"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <utility>

#include "app/library/genres/detail_tracks.hpp"
#include "app/state/app_state.hpp"
#include "core/artwork/thumbnail_index.hpp"
#include "core/artwork/thumbnails.hpp"
#include "core/db/row.hpp"
#include "core/repository/result.hpp"

namespace larkspin::library::genres {

namespace {

// Parameters: library id twice.
// The tracks are counted per genre from the per-unit genre sums that triggers
// keep (an album's tracks in one library, or a track without an album), so one
// row per genre reaches the name and cover look-ups. The sums come grouped by
// genre from the table's key, and so reach the sort in genre id order, as when
// grouping the joined rows.
constexpr std::string_view kListGenresSql = R"(SELECT g.id,
       g.name,
       c.track_count AS track_count,
       aw.hash   AS artwork_hash,
       aw.format AS artwork_format
FROM (
    SELECT genre_id, SUM(track_count) AS track_count
    FROM genre_track_sums
    WHERE (? IS NULL OR library_id = ?)
    GROUP BY genre_id
) c
JOIN genre g ON g.id = c.genre_id
LEFT JOIN artwork aw ON aw.id = g.artwork_id
GROUP BY g.id
ORDER BY g.canonical_name COLLATE FOLD)";

// The LEFT JOIN keeps a genre without a cover, so an empty result means an unknown id.
constexpr std::string_view kGenreRowSql = R"(SELECT g.id, g.name,
       aw.hash AS artwork_hash, aw.format AS artwork_format
FROM genre g
LEFT JOIN artwork aw ON aw.id = g.artwork_id
WHERE g.id = ?)";

// These two texts fill the join and condition slots of detail_tracks; alias t is the track table
// there, and the one placeholder takes the genre id.
constexpr std::string_view kGenreTracksJoin = "JOIN track_genre tg ON tg.track_id = t.id";
constexpr std::string_view kGenreTracksCondition = "tg.genre_id = ?";

// The genre read by the detail, before its paths are made.
struct GenreRow {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> artwork_hash;
    std::optional<std::string> artwork_format;
};

// The field names equal the column names of kGenreRowSql; keep the two in step when either
// changes.
constexpr auto describe(wire::Tag<GenreRow>) {
    using T = GenreRow;
    return wire::record<T>("GenreRow", wire::field("id", &T::id), wire::field("name", &T::name),
                           wire::field("artwork_hash", &T::artwork_hash),
                           wire::field("artwork_format", &T::artwork_format));
}

// Flat form of a list statement row; list_genres moves it into GenreListItem, where hash and
// format sit in the CoverThumbnails base.
struct GenreListRow {
    std::int64_t id = 0;
    std::string name;
    std::int64_t track_count = 0;
    std::optional<std::string> artwork_hash;
    std::optional<std::string> artwork_format;
};

constexpr auto describe(wire::Tag<GenreListRow>) {
    using T = GenreListRow;
    return wire::record<T>("GenreListRow", wire::field("id", &T::id), wire::field("name", &T::name),
                           wire::field("track_count", &T::track_count), wire::field("artwork_hash", &T::artwork_hash),
                           wire::field("artwork_format", &T::artwork_format));
}


}  // namespace

// Works on its own vector, which list_genres fills by a move, and hands that back.
std::vector<GenreListItem> expand_rows(std::vector<GenreListItem> rows, const std::filesystem::path& artwork_dir) {
    thumbnails::set_thumbnail_flags(rows, artwork_dir);
    return rows;
}

tl::expected<GenrePage, AppError> list_genres(const AppState& state, std::optional<std::int64_t> library_id) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    const auto artwork_dir = state.paths().profile_artwork_dir(profile_id);
    // The id is bound twice: the first tests for NULL, which switches the library filter off, the
    // second compares. A genre with 3 tracks in library 1 and 4 in library 2 shows 7 without an id
    // and 4 with id 2.
    auto listed = select_rows<GenreListRow>(*leased, kListGenresSql, library_id, library_id);
    if (!listed) return tl::unexpected(std::move(listed.error()));
    std::vector<GenreListItem> rows;
    rows.reserve(listed->size());
    // The inner braces fill the CoverThumbnails base; its thumbnail flags are not set until
    // expand_rows runs.
    for (auto& r : *listed)
        rows.push_back(GenreListItem{{std::move(r.artwork_hash), std::move(r.artwork_format)}, r.id, std::move(r.name),
                                r.track_count});
    // The lambda moves rows away, so only expanded may be used after it.
    auto expanded = base::run_blocking_task([&] { return expand_rows(std::move(rows), artwork_dir); });
    if (!expanded) return tl::unexpected(AppError::other("genre row expand join: " + expanded.error()));
    return GenrePage{thumbnails::path_text(artwork_dir), std::move(*expanded)};
}

tl::expected<GenreDetail, AppError> get_genre_detail(const AppState& state, std::int64_t genre_id) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    const auto artwork_dir = state.paths().profile_artwork_dir(profile_id);
    auto genre = select_rows<GenreRow>(*leased, kGenreRowSql, genre_id);
    if (!genre) return tl::unexpected(std::move(genre.error()));
    if (genre->empty()) return tl::unexpected(AppError::other("genre not found"));
    GenreRow& row = genre->front();

    GenreDetail out;
    out.id = row.id;
    out.name = std::move(row.name);
    // Names from a row that are not plain file names would point outside the folder.
    if (row.artwork_hash && row.artwork_format && thumbnails::is_plain_name(*row.artwork_hash) &&
        thumbnails::is_plain_name(*row.artwork_format)) {
        out.artwork_path = thumbnails::path_text(artwork_dir / (*row.artwork_hash + "." + *row.artwork_format));
        std::tie(out.artwork_path_1x, out.artwork_path_2x) =
            thumbnails::existing_thumbnail_paths(artwork_dir, *row.artwork_hash);
    }
    auto tracks = detail::detail_tracks(*leased, kGenreTracksJoin, kGenreTracksCondition, genre_id, artwork_dir);
    if (!tracks) return tl::unexpected(std::move(tracks.error()));
    // Taken from the fetched tracks, so it agrees with the list shown beside it; the count in
    // list_genres comes from genre_track_sums instead.
    out.track_count = static_cast<std::int64_t>(tracks->size());
    // The 64-bit start value sets the type of the sum; tracks of 180000 and 240000 ms give 420000,
    // and no tracks give 0.
    out.total_duration_ms =
        std::accumulate(tracks->begin(), tracks->end(), std::int64_t{0},
                        [](std::int64_t sum, const TrackView& t) { return sum + t.duration_ms; });
    out.tracks = std::move(*tracks);
    return out;
}

}  // namespace larkspin::library::genres
