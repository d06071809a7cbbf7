/*
 * Builds the answer for one album page from the active profile's database. `read_album_detail`
 * collects the raw album row, genres and tracks on one connection; `get_album_detail` then turns
 * cover hashes and formats into paths, adds up the durations and moves the texts into the answer.
 * Completeness comes last, from a query of its own. A failure at any step fails the whole page, so
 * no partly filled answer is returned.
 */
#include "app/library/browse/album_detail.hpp"

#include <filesystem>
#include <string_view>
#include <utility>

#include "app/library/browse/artwork_paths.hpp"
#include "app/library/browse/detail_rows.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"

namespace larkspin::library::browse {

namespace {

// The left joins keep the album when it has no artist, cover or cached metadata; those fields then
// come back NULL. The `app.` prefix names an attached database, so this statement needs a
// connection that has it attached.
constexpr std::string_view kAlbumDetailRow =
    "SELECT al.id, al.title, al.artist_id,\n"
    "       COALESCE(ar.name, al.album_artist) AS artist_name,\n"
    "       al.year, al.release_date,\n"
    "       aw.hash AS artwork_hash, aw.format AS artwork_format,\n"
    "       da.label\n"
    "FROM album al\n"
    "LEFT JOIN artist ar ON ar.id = al.artist_id\n"
    "LEFT JOIN artwork aw ON aw.id = al.artwork_id\n"
    "LEFT JOIN app.metadata_album da ON da.deezer_id = al.deezer_id\n"
    "WHERE al.id = ?";

// Genres of every track of the album, available or not.
constexpr std::string_view kAlbumDetailGenres =
    "SELECT DISTINCT g.name\n"
    "FROM genre g\n"
    "JOIN track_genre tg ON tg.genre_id = g.id\n"
    "JOIN track t ON t.id = tg.track_id\n"
    "WHERE t.album_id = ?\n"
    "ORDER BY g.name COLLATE FOLD";

// One row per position (disc, track number); a missing disc number is disc 1 and
// a track without a number is a position of its own. Of several copies the first
// wins: a known bit depth, a 1-bit (DSD) copy, then more bits, a higher rate, a
// larger file, the smaller id.
constexpr std::string_view kAlbumDetailTracks =
    "WITH ranked AS (\n"
    "  SELECT t.id,\n"
    "         ROW_NUMBER() OVER (\n"
    "           PARTITION BY COALESCE(t.disc_number, 1), COALESCE(t.track_number, -t.id)\n"
    "           ORDER BY (t.bit_depth IS NULL), (t.bit_depth = 1) DESC, t.bit_depth DESC,\n"
    "                    t.sample_rate DESC, t.file_size DESC, t.id ASC\n"
    "         ) AS rn\n"
    "  FROM track t\n"
    "  WHERE t.album_id = ? AND t.is_available = 1\n"
    ")\n"
    "SELECT t.id, t.title, t.primary_artist AS artist_id,\n"
    "       (SELECT GROUP_CONCAT(name, ', ') FROM (\n"
    "          SELECT ar2.name FROM track_artist ta2\n"
    "          JOIN artist ar2 ON ar2.id = ta2.artist_id\n"
    "          WHERE ta2.track_id = t.id\n"
    "          ORDER BY ta2.position\n"
    "       )) AS artist_name,\n"
    "       (SELECT GROUP_CONCAT(id, ',') FROM (\n"
    "          SELECT ta2.artist_id AS id FROM track_artist ta2\n"
    "          WHERE ta2.track_id = t.id\n"
    "          ORDER BY ta2.position\n"
    "       )) AS artist_ids,\n"
    "       t.duration_ms, t.track_number, t.disc_number,\n"
    "       t.file_path,\n"
    "       t.bit_depth, t.sample_rate, t.codec,\n"
    "       t.year, t.bitrate, t.channels,\n"
    "       COALESCE(NULLIF(TRIM(t.musical_key), ''),\n"
    "                (SELECT tk.musical_key FROM track_analysis tk WHERE tk.track_id = t.id)) AS musical_key,\n"
    "       t.file_size, t.added_at, t.rating,\n"
    "       aw.hash AS artwork_hash, aw.format AS artwork_format\n"
    "FROM ranked r\n"
    "JOIN track t ON t.id = r.id\n"
    "LEFT JOIN album al ON al.id = t.album_id\n"
    "LEFT JOIN artwork aw ON aw.id = COALESCE(al.artwork_id, t.artwork_id)\n"
    "WHERE r.rn = 1\n"
    "ORDER BY t.disc_number, t.track_number";

// Takes the row by value so its strings can be moved. Each cast to a base moves that field group
// alone, and the cover's hash and format end here, replaced by the paths. The initializers follow
// the order of `AlbumTrackItem`: small is 1x and large is 2x, and swapping them would still
// compile.
AlbumTrackItem album_track_item(AlbumTrackRow row, const std::filesystem::path& artwork_folder) {
    auto paths = artwork_paths(artwork_folder, row.artwork_hash, row.artwork_format);
    return AlbumTrackItem{std::move(static_cast<AlbumTrackPosition&>(row)),
                            std::move(static_cast<AlbumTrackCopy&>(row)),
                            std::move(paths.full),
                            std::move(paths.small),
                            std::move(paths.large)};
}

// What the statements returned, before any path is built. An empty `album` means that no album has
// the id; the two lists are then empty as well.
struct AlbumDetailReads {
    std::optional<AlbumRow> album;
    std::vector<std::string> genres;
    std::vector<AlbumTrackRow> tracks;
};

// The album row, then (when there is one) its genres and its tracks, each
// statement on its own; a concurrent scan may land between them.
tl::expected<AlbumDetailReads, DatabaseError> read_album_detail(db::SqliteConnection& conn, std::int64_t album_id) {
    AlbumDetailReads reads;
    {
        auto stmt = conn.bound(kAlbumDetailRow, album_id);
        if (!stmt) return tl::unexpected(stmt.error());
        auto rows = db::read_rows<AlbumRow>(**stmt);
        if (!rows) return tl::unexpected(rows.error());
        // An unknown id is not a database error here; the caller turns the empty `album` into
        // "album not found".
        if (rows->empty()) return reads;
        reads.album = std::move(rows->front());
    }
    {
        auto stmt = conn.bound(kAlbumDetailGenres, album_id);
        if (!stmt) return tl::unexpected(stmt.error());
        for (;;) {
            // A step has three outcomes: an error, false at the end of the rows, or true with a
            // row to read.
            auto more = (*stmt)->step();
            if (!more) return tl::unexpected(more.error());
            if (!*more) break;
            auto name = db::column<std::string>(**stmt, "name");
            if (!name) return tl::unexpected(name.error());
            reads.genres.push_back(std::move(*name));
        }
    }
    // The statement already leaves one row per position: of a 16-bit and a 24-bit copy of disc 1
    // track 3, only the 24-bit one arrives. A track without a number is partitioned by its negated
    // id, so two such tracks are never taken for copies of each other.
    auto stmt = conn.bound(kAlbumDetailTracks, album_id);
    if (!stmt) return tl::unexpected(stmt.error());
    auto tracks = db::read_rows<AlbumTrackRow>(**stmt);
    if (!tracks) return tl::unexpected(tracks.error());
    reads.tracks = std::move(*tracks);
    return reads;
}

}  // namespace

tl::expected<AlbumDetail, AppError> get_album_detail(const AppState& state, std::int64_t album_id) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    // These names refer into `active`, which therefore has to live until the end of the function:
    // the pool is used again for the completeness check.
    auto& [leased, profile_id] = *active;
    const auto artwork_folder = state.paths().profile_artwork_dir(profile_id);

    auto reads = leased->with_connection([&](db::SqliteConnection& conn) { return read_album_detail(conn, album_id); });
    if (!reads) return tl::unexpected(AppError(std::move(reads.error())));
    if (!reads->album) return tl::unexpected(AppError::other("album not found"));
    // A reference into `reads`, whose texts are moved out below; do not read them from `album`
    // afterwards.
    auto& album = *reads->album;

    AlbumDetail detail;
    detail.id = album.id;
    detail.title = std::move(album.title);
    detail.artist_id = album.artist_id;
    detail.artist_name = std::move(album.artist_name);
    detail.year = album.year;
    auto cover = artwork_paths(artwork_folder, album.artwork_hash, album.artwork_format);
    detail.artwork_path = std::move(cover.full);
    detail.artwork_path_1x = std::move(cover.small);
    detail.artwork_path_2x = std::move(cover.large);
    detail.label = std::move(album.label);
    detail.release_date = std::move(album.release_date);
    detail.genres = std::move(reads->genres);
    detail.tracks.reserve(reads->tracks.size());
    for (auto& row : reads->tracks) {
        // Only the chosen copies count: a track of 200000 ms held in two formats adds 200000, not
        // 400000.
        detail.total_duration_ms += row.duration_ms;
        detail.tracks.push_back(album_track_item(std::move(row), artwork_folder));
    }
    // Counted from the list itself, so it always agrees with what the page shows and is 0 when no
    // track is available.
    detail.track_count = static_cast<std::int64_t>(detail.tracks.size());

    // Needs its own read because the track statement selects no track or disc totals. It asks the
    // pool for a connection itself, so it stays outside the lambda above, which already holds one.
    auto completeness = inventory::album_completeness(*leased, album_id);
    if (!completeness) return tl::unexpected(std::move(completeness.error()));
    detail.completeness = std::move(*completeness);
    return detail;
}

}  // namespace larkspin::library::browse
