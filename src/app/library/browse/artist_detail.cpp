/*
 * Builds one artist's detail page from two queries and a set of file look-ups. The database work
 * runs first, inside a single connection callback, and yields the artist's row plus its album
 * rows. Once the callback has returned, the rows are turned into the answer, with artwork hashes
 * resolved to paths under two folders: the profile's own artwork and the shared metadata artwork.
 * A database failure and an artist without a row both end the call before any path is looked up.
 */
#include "app/library/browse/artist_detail.hpp"

#include <filesystem>
#include <string_view>
#include <utility>

#include "app/library/browse/artwork_paths.hpp"
#include "app/library/browse/detail_rows.hpp"
#include "app/state/app_state.hpp"
#include "core/artwork/existing_path.hpp"
#include "core/artwork/thumbnails.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"

namespace larkspin::library::browse {

namespace {

// The inner join on track makes an artist without an available track yield no row.
constexpr std::string_view kArtistDetailRow =
    "SELECT ar.id, ar.name,\n"
    "       aw.hash AS artwork_hash, aw.format AS artwork_format,\n"
    "       da.picture_url, da.picture_hash, da.fans_count, da.bio_short, da.bio_full,\n"
    "       da.background_url, da.background_hash,\n"
    "       bg.hash AS custom_background_hash, bg.format AS custom_background_format,\n"
    "       COUNT(DISTINCT t.id) AS track_count,\n"
    "       COUNT(DISTINCT t.album_id) AS album_count\n"
    "FROM artist ar\n"
    "LEFT JOIN artwork aw ON aw.id = ar.artwork_id\n"
    "LEFT JOIN app.metadata_artist da ON da.deezer_id = ar.deezer_id\n"
    "LEFT JOIN artwork bg ON bg.id = ar.background_artwork_id\n"
    "JOIN track t ON t.is_available = 1\n"
    "  AND (t.id IN (SELECT track_id FROM track_artist WHERE artist_id = ?1)\n"
    "       OR t.album_id IN (SELECT id FROM album WHERE artist_id = ?1))\n"
    "WHERE ar.id = ?1\n"
    "GROUP BY ar.id";

// The filter applies to each album-and-track pair before grouping: on the
// artist's own albums every available track counts, elsewhere only its credits.
// The album id list (the artist's own albums and the albums of its credited
// tracks) only narrows the walk to those albums' tracks instead of every track;
// the pair filter alone decides what counts.
constexpr std::string_view kArtistDetailAlbums =
    "SELECT al.id, al.title, al.year,\n"
    "       COUNT(DISTINCT t.id) AS track_count,\n"
    "       COALESCE(SUM(t.duration_ms), 0) AS total_duration_ms,\n"
    "       aw.hash AS artwork_hash, aw.format AS artwork_format\n"
    "FROM album al\n"
    "JOIN track t ON t.album_id = al.id AND t.is_available = 1\n"
    "LEFT JOIN artwork aw ON aw.id = al.artwork_id\n"
    "WHERE al.id IN (SELECT id FROM album WHERE artist_id = ?1\n"
    "                UNION ALL\n"
    "                SELECT ct.album_id FROM track_artist ca\n"
    "                JOIN track ct ON ct.id = ca.track_id\n"
    "                WHERE ca.artist_id = ?1)\n"
    "  AND (al.artist_id = ?1\n"
    "       OR t.id IN (SELECT track_id FROM track_artist WHERE artist_id = ?1))\n"
    "GROUP BY al.id\n"
    "ORDER BY al.year DESC, al.canonical_title COLLATE NAME";

// What the two queries bring back together. An empty `artist` means the first query gave no row,
// and `albums` is then empty because the second query was not run.
struct ArtistDetailReads {
    std::optional<ArtistRow> artist;
    std::vector<ArtistAlbumRow> albums;
};

// An artist that yields no row is a successful result here, so the caller can tell it from a
// database failure.
tl::expected<ArtistDetailReads, DatabaseError> read_artist_detail(db::SqliteConnection& conn,
                                                                  std::int64_t artist_id) {
    ArtistDetailReads reads;
    {
        // The block ends the first statement's lifetime before the second one is bound on the same
        // connection.
        auto stmt = conn.bound(kArtistDetailRow, artist_id);
        if (!stmt) return tl::unexpected(stmt.error());
        auto rows = db::read_rows<ArtistRow>(**stmt);
        if (!rows) return tl::unexpected(rows.error());
        if (rows->empty()) return reads;
        // The query fixes `ar.id` and groups by it, so there is at most one row and the front is
        // the whole result.
        reads.artist = std::move(rows->front());
    }
    auto stmt = conn.bound(kArtistDetailAlbums, artist_id);
    if (!stmt) return tl::unexpected(stmt.error());
    auto albums = db::read_rows<ArtistAlbumRow>(**stmt);
    if (!albums) return tl::unexpected(albums.error());
    reads.albums = std::move(*albums);
    return reads;
}

// Takes the row by value so that its title can be moved out. The initialiser is positional: its
// values must stay in the order of ArtistAlbumItem's fields.
ArtistAlbumItem artist_album_item(ArtistAlbumRow row, const std::filesystem::path& artwork_folder) {
    auto paths = artwork_paths(artwork_folder, row.artwork_hash, row.artwork_format);
    return ArtistAlbumItem{row.id,          std::move(row.title),     row.year,          row.track_count,
                       row.total_duration_ms, std::move(paths.full), std::move(paths.small), std::move(paths.large)};
}

// Fills the picture path and its two thumbnail paths from the metadata folder. Without a hash all
// three keep the values they had.
void set_artist_picture(ArtistDetail& detail, const std::optional<std::string>& picture_hash,
                        const std::filesystem::path& metadata_folder) {
    if (!picture_hash) return;
    detail.picture_path = artwork::existing_jpg_path(metadata_folder, *picture_hash);
    // The thumbnails are looked for whether or not the picture itself is there.
    if (!thumbnails::is_plain_name(*picture_hash)) return;
    auto [small, large] = thumbnails::existing_thumbnail_paths(metadata_folder, *picture_hash);
    detail.picture_path_1x = std::move(small);
    detail.picture_path_2x = std::move(large);
}

// The user's own backdrop wins while its file exists; otherwise the downloaded one.
void set_artist_background(ArtistDetail& detail, const ArtistRow& row,
                           const std::filesystem::path& artwork_folder, const std::filesystem::path& metadata_folder) {
    // `background_url` must already be filled in when this runs: the custom case clears it, so a
    // later assignment would bring the downloaded backdrop's address back beside the user's own
    // file.
    if (auto custom =
            artwork::existing_path_with_format(artwork_folder, row.custom_background_hash, row.custom_background_format)) {
        detail.background_path = std::move(custom);
        detail.has_custom_background = true;
        detail.background_url.reset();
        return;
    }
    detail.has_custom_background = false;
    // Here `background_url` stays as the caller set it, so the answer can carry both an address
    // and a path, or the address alone when there is no hash.
    if (row.background_hash) detail.background_path = artwork::existing_jpg_path(metadata_folder, *row.background_hash);
}

}  // namespace

tl::expected<ArtistDetail, AppError> get_artist_detail(const AppState& state, std::int64_t artist_id) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    // The names refer into `active`, which therefore has to live until the last use of the
    // connection pool and the profile id.
    auto& [leased, profile_id] = *active;
    const auto artwork_folder = state.paths().profile_artwork_dir(profile_id);
    const auto& metadata_folder = state.paths().metadata_artwork_dir();

    // Only the two reads happen inside the callback; the path look-ups below run on the rows it
    // returned.
    auto reads = leased->with_connection([&](db::SqliteConnection& conn) { return read_artist_detail(conn, artist_id); });
    if (!reads) return tl::unexpected(AppError(std::move(reads.error())));
    if (!reads->artist) return tl::unexpected(AppError::other("artist not found"));
    // A reference into `reads`, whose fields are copied rather than moved because the row is
    // passed on whole to set_artist_background further down.
    auto& row = *reads->artist;

    ArtistDetail detail;
    detail.id = row.id;
    detail.name = row.name;
    auto own = artwork_paths(artwork_folder, row.artwork_hash, row.artwork_format);
    detail.artwork_path = std::move(own.full);
    detail.artwork_path_1x = std::move(own.small);
    detail.artwork_path_2x = std::move(own.large);
    detail.picture_url = row.picture_url;
    set_artist_picture(detail, row.picture_hash, metadata_folder);
    detail.fans_count = row.fans_count;
    detail.bio_short = row.bio_short;
    detail.bio_full = row.bio_full;
    detail.background_url = row.background_url;
    set_artist_background(detail, row, artwork_folder, metadata_folder);
    // Both counts come from the artist query, not from adding up the album rows. With one own
    // album of 10 available tracks and a credit on 1 track of another artist's album, they are 11
    // and 2, and the album rows show 10 and 1. A credited track without an album raises the track
    // count alone.
    detail.track_count = row.track_count;
    detail.album_count = row.album_count;
    detail.albums.reserve(reads->albums.size());
    // Keeps the query's order, newest year first and then by title. Each row is moved from, so
    // `reads->albums` holds nothing usable afterwards.
    for (auto& album : reads->albums) detail.albums.push_back(artist_album_item(std::move(album), artwork_folder));
    return detail;
}

}  // namespace larkspin::library::browse
