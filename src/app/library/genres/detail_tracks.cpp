/*
 * Builds one SELECT for a detail view's tracks from fixed pieces plus the caller's join and
 * condition, runs it, and turns the rows into views with artwork paths. detail_tracks is the
 * entry: detail_statement glues the text, select_rows reads the rows, and
 * with_listed_artwork_paths converts them one by one. A thumbnail index built once for the list is
 * shared by these conversions. A failed statement ends the call before the artwork folder is
 * looked at.
 */
#include "app/library/genres/detail_tracks.hpp"

#include "app/library/select_rows.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "core/base/blocking_task.hpp"
#include "core/artwork/thumbnail_index.hpp"
#include "core/artwork/thumbnails.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/repository/result.hpp"

namespace larkspin::library::detail {

namespace {

// The tagged key unless empty or blank, else the analysed one.
constexpr std::string_view kDetailMusicalKey =
    "COALESCE(NULLIF(TRIM(t.musical_key), ''), (SELECT tk.musical_key FROM track_analysis tk WHERE tk.track_id = "
    "t.id))";

// Both artist subqueries use the same joins and position order, so ids and names line up: artists
// 7 and 9 named Ann and Bo give 'Ann, Bo' and '7,9'. The text stops after a comma because the
// musical key expression follows.
constexpr std::string_view kDetailSelect = R"(SELECT t.id, t.library_id, t.title,
       t.album_id,
       al.title AS album_title,
       t.primary_artist AS artist_id,
       (SELECT GROUP_CONCAT(name, ', ') FROM (SELECT ar2.name AS name FROM track_artist ta2
            JOIN artist ar2 ON ar2.id = ta2.artist_id WHERE ta2.track_id = t.id ORDER BY ta2.position)) AS artist_name,
       (SELECT GROUP_CONCAT(id, ',') FROM (SELECT ta2.artist_id AS id FROM track_artist ta2
            JOIN artist ar2 ON ar2.id = ta2.artist_id WHERE ta2.track_id = t.id ORDER BY ta2.position)) AS artist_ids,
       t.duration_ms, t.track_number, t.disc_number, t.year,
       t.bitrate, t.sample_rate, t.channels,
       t.bit_depth, t.codec, )";

constexpr std::string_view kDetailAfterKey = R"( AS musical_key,
       t.file_path, t.file_size, t.added_at,
       aw.hash   AS artwork_hash,
       aw.format AS artwork_format,
       t.rating  AS rating
FROM track t
)";

// LEFT JOIN keeps tracks that have no album, artist or artwork. The album's cover wins over the
// track's own, which is used when the album is missing or has none.
constexpr std::string_view kDetailJoins = R"(
LEFT JOIN album   al ON al.id = t.album_id
LEFT JOIN artist  ar ON ar.id = t.primary_artist
LEFT JOIN artwork aw ON aw.id = COALESCE(al.artwork_id, t.artwork_id)
WHERE )";

// AND binds tighter than OR, so a condition with an OR at its top level must bring its own
// parentheses, or unavailable tracks get through. NAME and FOLD are not built into SQLite; the
// connection must have them registered.
constexpr std::string_view kDetailOrder = R"( AND t.is_available = 1
ORDER BY ar.canonical_name COLLATE NAME,
         al.canonical_title COLLATE NAME,
         t.disc_number,
         t.track_number,
         t.title COLLATE FOLD)";

std::string detail_statement(std::string_view join, std::string_view condition) {
    std::string sql(kDetailSelect);
    sql += kDetailMusicalKey;
    sql += kDetailAfterKey;
    sql += join;
    sql += kDetailJoins;
    sql += condition;
    sql += kDetailOrder;
    return sql;
}

}  // namespace

TrackView with_listed_artwork_paths(TrackDto track, const std::filesystem::path& artwork_dir,
                                            const thumbnails::ThumbnailIndex& index) {
    // The exchange leaves both fields empty, while a plain move would leave the optionals engaged
    // and the shared conversion would still see a hash.
    auto hash = std::exchange(track.artwork_hash, std::nullopt);
    auto format = std::exchange(track.artwork_format, std::nullopt);
    // Without a hash the shared conversion only moves the fields over.
    TrackView out = artwork::attach_artwork_paths(std::move(track), artwork_dir);
    // Names from a row that are not plain file names would point outside the folder.
    if (hash && format && thumbnails::is_plain_name(*hash) && thumbnails::is_plain_name(*format)) {
        // Hash ab12 with format jpg gives ab12.jpg in the folder.
        out.artwork_path = thumbnails::path_text(artwork_dir / (*hash + "." + *format));
        std::tie(out.artwork_path_1x, out.artwork_path_2x) = index.thumbnail_paths(*hash);
    }
    return out;
}

tl::expected<std::vector<TrackView>, AppError> detail_tracks(db::Pool& pool, std::string_view join,
                                                                     std::string_view condition,
                                                                     std::optional<std::int64_t> value,
                                                                     const std::filesystem::path& artwork_dir) {
    const std::string sql = detail_statement(join, condition);
    auto rows = select_rows<TrackDto>(pool, sql, value);
    if (!rows) return tl::unexpected(std::move(rows.error()));
    // The expansion looks at thumbnail files; work that throws did not complete.
    auto expanded = base::run_blocking_task([&] {
        // Counts tracks, not distinct covers: three tracks sharing one hash count as 3.
        const auto lookups = static_cast<std::size_t>(
            std::count_if(rows->begin(), rows->end(), [](const TrackDto& t) { return t.artwork_hash.has_value(); }));
        const auto index = thumbnails::ThumbnailIndex::build(artwork_dir, lookups);
        std::vector<TrackView> tracks;
        tracks.reserve(rows->size());
        // Each row is moved from here, so rows must not be read afterwards.
        for (auto& row : *rows) tracks.push_back(with_listed_artwork_paths(std::move(row), artwork_dir, index));
        return tracks;
    });
    if (!expanded) return tl::unexpected(AppError::other("detail tracks join: " + expanded.error()));
    return std::move(*expanded);
}

}  // namespace larkspin::library::detail
