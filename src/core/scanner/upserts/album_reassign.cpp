/*
 * Settles where one track belongs after its album-artist tag was read again, and writes the
 * change. reassign_album reads the track's present album, resolves the artist, then takes one of
 * three ways: an album of that title already under the artist, an album from upsert_album when
 * other tracks still hold the old row, or the old row itself under the new artist. The first two
 * move the track and offer the target a cover. Resolving may create an artist row even when the
 * answer is false.
 */
#include "core/scanner/upserts/album_reassign.hpp"

#include "core/canonical/names.hpp"
#include "core/db/row.hpp"
#include "core/scanner/upserts/albums.hpp"
#include "core/scanner/upserts/row_id.hpp"

namespace larkspin::scanner::album_artist {
namespace {

// The count includes unavailable tracks, so an album whose other tracks are all unavailable still
// counts as shared. A track without an album gives no row, and neither does one in a compilation.
constexpr std::string_view kReassignTrackAlbum =
    "SELECT al.id AS album_id, al.title, al.canonical_title, al.year, al.album_artist, al.artist_id, t.file_path,"
    " t.primary_artist, (SELECT COUNT(*) FROM track o WHERE o.album_id = al.id AND o.id <> t.id) AS other_tracks"
    " FROM track t JOIN album al ON al.id = t.album_id WHERE t.id = ? AND al.is_compilation = 0";
constexpr std::string_view kReassignAlbumOfArtist = "SELECT id FROM album WHERE canonical_title = ? AND artist_id = ?";
// Fills an empty text only: an album that already names its artist keeps its own spelling.
constexpr std::string_view kReassignKeepArtistText =
    "UPDATE album SET album_artist = COALESCE(album_artist, ?) WHERE id = ?";
// COALESCE takes the new text first, the reverse of the statement above, so a changed tag replaces
// the old text.
constexpr std::string_view kRefileAlbum =
    "UPDATE album SET artist_id = ?, album_artist = COALESCE(?, album_artist) WHERE id = ?";
constexpr std::string_view kMoveTrackToAlbum = "UPDATE track SET album_id = ? WHERE id = ?";
constexpr std::string_view kLinkCoverIfNone =
    "UPDATE album SET artwork_id = ?, artwork_source = ? WHERE id = ? AND artwork_id IS NULL";
// ?1 is the old album, bound once and read twice; ?2 is the target. The source travels with the
// picture, so the two columns keep describing the same cover.
constexpr std::string_view kCarryOldCover =
    "UPDATE album SET artwork_id = (SELECT artwork_id FROM album WHERE id = ?1),"
    " artwork_source = (SELECT artwork_source FROM album WHERE id = ?1) WHERE id = ?2 AND artwork_id IS NULL";

struct TrackAlbum {
    std::int64_t album_id = 0;
    std::string title;
    std::string canonical_title;
    std::optional<std::int64_t> year;
    std::optional<std::string> album_artist;
    std::optional<std::int64_t> artist_id;
    std::string file_path;
    std::optional<std::int64_t> primary_artist;
    std::int64_t other_tracks = 0;
};
// Read by column name: a value of another type fails the reassignment instead
// of being read as an empty title or a zero id.
constexpr auto describe(wire::Tag<TrackAlbum>) {
    using R = TrackAlbum;
    return wire::record<R>("TrackAlbum", wire::field("album_id", &R::album_id), wire::field("title", &R::title),
                           wire::field("canonical_title", &R::canonical_title), wire::field("year", &R::year),
                           wire::field("album_artist", &R::album_artist), wire::field("artist_id", &R::artist_id),
                           wire::field("file_path", &R::file_path), wire::field("primary_artist", &R::primary_artist),
                           wire::field("other_tracks", &R::other_tracks));
}

tl::expected<std::optional<TrackAlbum>, DatabaseError> track_album(db::SqliteConnection& conn, std::int64_t track_id) {
    auto stmt = conn.bound(kReassignTrackAlbum, track_id);
    if (!stmt) return tl::unexpected(stmt.error());
    auto row = (*stmt)->step();
    if (!row) return tl::unexpected(row.error());
    if (!*row) return std::optional<TrackAlbum>{};
    auto album = db::read_row<TrackAlbum>(**stmt);
    if (!album) return tl::unexpected(album.error());
    return std::optional<TrackAlbum>(std::move(*album));
}

// A picture handed in takes the place of the old album's cover; the two are not tried in turn.
tl::expected<void, DatabaseError> carry_cover(db::SqliteConnection& conn, std::int64_t old_album, std::int64_t target,
                                              const std::optional<ArtworkLink>& artwork) {
    if (artwork) return upserts::run_bound(conn, kLinkCoverIfNone, artwork->artwork_id, artwork->source, target);
    return upserts::run_bound(conn, kCarryOldCover, old_album, target);
}

}  // namespace

tl::expected<bool, DatabaseError> reassign_album(db::SqliteConnection& conn, std::int64_t track_id,
                                                 std::optional<std::string_view> album_artist,
                                                 std::optional<std::string_view> album_artist_mbid,
                                                 const std::optional<ArtworkLink>& artwork) {
    auto current = track_album(conn, track_id);
    if (!current) return tl::unexpected(current.error());
    if (!*current) return false;
    const TrackAlbum& album = **current;

    // A blank tag ends up the same as a missing one, so the presence check below compares real
    // names only.
    std::optional<std::string_view> text = album_artist ? canonical::trim(*album_artist) : std::string_view{};
    if (text && text->empty()) text.reset();
    // A tag that appeared or disappeared is left to the scan's own album upsert.
    if (album.album_artist.has_value() != text.has_value()) return false;

    // The final false keeps an untagged track under its primary artist instead of "Various
    // Artists".
    auto resolved = upserts::resolve_album_artist(album.primary_artist, conn, text, album_artist_mbid, false);
    if (!resolved) return tl::unexpected(resolved.error());
    const auto artist = resolved->artist_id;
    // An album with no artist never equals a resolved id, so it goes on and gets filed.
    if (!artist || artist == album.artist_id) return false;

    // Say album 3 is filed under artist 5 and the tag now resolves to artist 9. If album 12 has
    // the title under 9, the track moves to 12. If there is none and album 3 holds four other
    // tracks, upsert_album supplies the target. If the track is alone, album 3 itself gets artist
    // 9.
    auto target = upserts::optional_row_id(conn, kReassignAlbumOfArtist, album.canonical_title, *artist);
    if (!target) return tl::unexpected(target.error());
    if (*target) {
        if (text) {
            if (auto r = upserts::run_bound(conn, kReassignKeepArtistText, *text, **target); !r) {
                return tl::unexpected(r.error());
            }
        }
    } else if (album.other_tracks > 0) {
        // Without a tag this may return a compilation of the title from the track's folder instead
        // of a new row. A new row takes its title and year from the old album.
        target = upserts::upsert_album(conn, upserts::AlbumUpsert{album.primary_artist, album.year, album.title,
                                                                  album.file_path, text, album_artist_mbid, false});
        if (!target) return tl::unexpected(target.error());
        // The title has no usable canonical key, so the track stays where it is.
        if (!*target) return false;
    } else {
        // Nobody else uses the row, so changing it in place keeps its id, year and cover and
        // leaves no empty album behind.
        if (auto r = upserts::run_bound(conn, kRefileAlbum, *artist, text, album.album_id); !r) {
            return tl::unexpected(r.error());
        }
        return true;
    }

    if (**target == album.album_id) return false;
    if (auto r = upserts::run_bound(conn, kMoveTrackToAlbum, **target, track_id); !r) return tl::unexpected(r.error());
    if (auto r = carry_cover(conn, album.album_id, **target, artwork); !r) return tl::unexpected(r.error());
    return true;
}

}  // namespace larkspin::scanner::album_artist
