/*
 * Reads the work list of a background enrichment pass from SQLite, turning rows into structs
 * through descriptors that name the columns. The count and the page of a pending kind share one
 * WHERE text, so both select by the same rule. A page continues above the last id the caller has
 * seen, so rows that leave the pending set between two pages shift nothing. Failures to bind, step
 * or read go back to the caller as errors; a missing album is an empty result instead.
 */
#include "app/enrichment/pass_selection.hpp"

#include <string_view>

#include "core/db/row.hpp"
#include "core/db/single_value.hpp"
#include "core/enrichment/album_store.hpp"

namespace larkspin::enrichment::engine {
namespace {

// Decisions with another status hold no filled values to restore, so only applied ones are listed;
// the order of the ids is left open.
constexpr std::string_view kAppliedAlbums = "SELECT album_id FROM musicbrainz_album WHERE status = 'applied'";

// ?1 the cut-off.
#define LARKSPIN_PENDING_ALBUM_WHERE                                                         \
    " FROM album al LEFT JOIN musicbrainz_album m ON m.album_id = al.id"                     \
    " WHERE (m.album_id IS NULL OR (m.status = 'no_match' AND m.matched_at < ?1))"           \
    " AND EXISTS (SELECT 1 FROM track t WHERE t.album_id = al.id AND t.is_available = 1)"
// ?1 the cut-off, ?2 the name never selected.
#define LARKSPIN_PENDING_ARTIST_WHERE                                                                       \
    " FROM artist a LEFT JOIN musicbrainz_artist m ON m.artist_id = a.id"                                   \
    " WHERE (m.artist_id IS NULL OR (m.status = 'no_match' AND m.matched_at < ?1)) AND a.name <> ?2"        \
    " AND (EXISTS (SELECT 1 FROM track_artist ta JOIN track t ON t.id = ta.track_id"                        \
    " WHERE ta.artist_id = a.id AND ta.role = 'main' AND t.is_available = 1)"                               \
    " OR EXISTS (SELECT 1 FROM album al JOIN track t ON t.album_id = al.id"                                 \
    " WHERE al.artist_id = a.id AND t.is_available = 1))"

// The shared text has already taken the first parameter numbers (?1 for albums, ?1 and ?2 for
// artists). A page numbers its own after those, and the functions below must bind their values in
// the same order.
constexpr std::string_view kPendingAlbumCount = "SELECT COUNT(*)" LARKSPIN_PENDING_ALBUM_WHERE;
// The cut-off is exclusive: with a cut-off of 1000 a no-match decision made at 999 is pending
// again, one made at 1000 is not. A no-match row without a time is not selected either, because a
// comparison with NULL is not true.
constexpr std::string_view kPendingAlbumPage =
    "SELECT al.id" LARKSPIN_PENDING_ALBUM_WHERE " AND al.id > ?2 ORDER BY al.id LIMIT ?3";
constexpr std::string_view kPendingArtistCount = "SELECT COUNT(*)" LARKSPIN_PENDING_ARTIST_WHERE;
// The last id seen is ?3 here, not ?2 as for albums, because the excluded name sits in between.
constexpr std::string_view kPendingArtistPage =
    "SELECT a.id, a.name" LARKSPIN_PENDING_ARTIST_WHERE " AND a.id > ?3 ORDER BY a.id LIMIT ?4";

#undef LARKSPIN_PENDING_ALBUM_WHERE
#undef LARKSPIN_PENDING_ARTIST_WHERE

// COALESCE falls back to the linked artist only when album_artist is NULL; an empty text there is
// kept as it is. The LEFT JOIN keeps an album that has no artist row.
constexpr std::string_view kPendingAlbumHead =
    "SELECT al.title, COALESCE(al.album_artist, ar.name) FROM album al"
    " LEFT JOIN artist ar ON ar.id = al.artist_id WHERE al.id = ? LIMIT 1";
// A missing disc counts as disc 1, so such a track 3 sorts between tracks 2 and 4 of disc 1. The
// path settles ties, which keeps the order stable from one read to the next.
constexpr std::string_view kPendingAlbumTracks =
    "SELECT id, title, duration_ms, track_number, disc_number, file_path FROM track"
    " WHERE album_id = ? AND is_available = 1"
    " ORDER BY COALESCE(disc_number, 1), COALESCE(track_number, 2147483647), file_path";
// The release id is required here because its field in CoverCandidate is not optional; the release
// group may be NULL.
constexpr std::string_view kCoverCandidates =
    "SELECT m.album_id, m.release_mbid, m.release_group_mbid, m.has_front_cover FROM musicbrainz_album m"
    " JOIN album al ON al.id = m.album_id WHERE m.status = 'applied' AND m.release_mbid IS NOT NULL"
    " AND m.has_front_cover = 1 AND al.artwork_id IS NULL ORDER BY m.album_id";

// The rows the pass reads, by column name: a value of another type fails the read
// instead of matching an album, an artist or a track under its bytes. A NULL
// reads 0 or the empty text, as the pass takes a missing title or path.
struct PendingAlbumHeadRow {
    std::string title;
    // Empty when the album has neither its own artist text nor a linked artist with a name.
    std::optional<std::string> artist;
};
// The second field name must repeat the expression in kPendingAlbumHead character by character, so
// a change to one needs the same change to the other.
constexpr auto describe(wire::Tag<PendingAlbumHeadRow>) {
    using R = PendingAlbumHeadRow;
    // The statement leaves the artist text unnamed: the column is called by its expression.
    return wire::record<R>("PendingAlbumHeadRow", wire::field("title", &R::title),
                           wire::field("COALESCE(al.album_artist, ar.name)", &R::artist));
}
constexpr bool null_reads_zero(wire::Tag<PendingAlbumHeadRow>) { return true; }

}  // namespace

// Stands outside the unnamed namespace, next to the type's own namespace members, so that
// argument-dependent lookup through the tag finds it.
constexpr auto describe(wire::Tag<PendingArtist>) {
    return wire::record<PendingArtist>("PendingArtist", wire::field("id", &PendingArtist::id),
                                       wire::field("name", &PendingArtist::name));
}
constexpr bool null_reads_zero(wire::Tag<PendingArtist>) { return true; }

constexpr auto describe(wire::Tag<CoverCandidate>) {
    using R = CoverCandidate;
    return wire::record<R>("CoverCandidate", wire::field("album_id", &R::album_id),
                           wire::field("release_mbid", &R::release_mbid),
                           wire::field("release_group_mbid", &R::release_group_mbid),
                           wire::field("has_front_cover", &R::has_front_cover));
}
constexpr bool null_reads_zero(wire::Tag<CoverCandidate>) { return true; }

}  // namespace larkspin::enrichment::engine

namespace larkspin::enrichment {

// Sits in the enclosing namespace instead of engine for the same lookup by the tag's type
// argument.
constexpr auto describe(wire::Tag<PendingTrack>) {
    using R = PendingTrack;
    return wire::record<R>("PendingTrack", wire::field("id", &R::id), wire::field("title", &R::title),
                           wire::field("duration_ms", &R::duration_ms), wire::field("track_number", &R::track_number),
                           wire::field("disc_number", &R::disc_number), wire::field("file_path", &R::file_path));
}
constexpr bool null_reads_zero(wire::Tag<PendingTrack>) { return true; }

}  // namespace larkspin::enrichment

namespace larkspin::enrichment::engine {
namespace {

// Binds the values in the order given and steps once, since COUNT(*) yields a single row. A
// statement without a row counts as 0, while a failed bind or step is an error.
template <class... Values>
tl::expected<std::int64_t, DatabaseError> count_of(db::SqliteConnection& conn, std::string_view sql,
                                                   const Values&... values) {
    auto stmt = conn.bound(sql, values...);
    if (!stmt) return tl::unexpected(stmt.error());
    auto row = (*stmt)->step();
    if (!row) return tl::unexpected(row.error());
    return *row ? (*stmt)->column_int64(0) : 0;
}

}  // namespace

tl::expected<std::vector<std::int64_t>, DatabaseError> applied_album_ids(db::SqliteConnection& conn) {
    return db::int64_column(conn, kAppliedAlbums);
}

// Use the same cutoff_ms for the count and the pages that follow, or the total will not describe
// the albums paged through.
tl::expected<std::int64_t, DatabaseError> count_pending_albums(db::SqliteConnection& conn, std::int64_t cutoff_ms) {
    return count_of(conn, kPendingAlbumCount, cutoff_ms);
}

tl::expected<std::int64_t, DatabaseError> count_pending_artists(db::SqliteConnection& conn, std::int64_t cutoff_ms) {
    return count_of(conn, kPendingArtistCount, cutoff_ms, kVariousArtistsName);
}

// Pass the last id of one page as `after` for the next; an empty page is the end. An album that
// stays pending after a failed lookup is not returned again, as the paging has moved past its id.
tl::expected<std::vector<std::int64_t>, DatabaseError> pending_album_page(db::SqliteConnection& conn,
                                                                         std::int64_t cutoff_ms, std::int64_t after) {
    return db::int64_column(conn, kPendingAlbumPage, cutoff_ms, after, kPageSize);
}

tl::expected<std::vector<PendingArtist>, DatabaseError> pending_artist_page(db::SqliteConnection& conn,
                                                                           std::int64_t cutoff_ms, std::int64_t after) {
    // Bound as ?1 to ?4: cut-off, excluded name, last id seen, page size.
    auto stmt = conn.bound(kPendingArtistPage, cutoff_ms, kVariousArtistsName, after, kPageSize);
    if (!stmt) return tl::unexpected(stmt.error());
    return db::read_rows<PendingArtist>(**stmt);
}

// Runs two statements, first the album's head row and then its tracks. An album without available
// tracks is still returned, with an empty track list.
tl::expected<std::optional<PendingAlbum>, DatabaseError> load_pending_album(db::SqliteConnection& conn,
                                                                           std::int64_t album_id) {
    PendingAlbum album;
    album.id = album_id;
    {
        // The inner block lets go of the head statement before the track statement is bound.
        auto head = conn.bound(kPendingAlbumHead, album_id);
        if (!head) return tl::unexpected(head.error());
        auto row = (*head)->step();
        if (!row) return tl::unexpected(row.error());
        // The album can be deleted between the paging and this call, so a missing row is an answer
        // and not an error.
        if (!*row) return std::optional<PendingAlbum>{};
        auto read = db::read_row<PendingAlbumHeadRow>(**head);
        if (!read) return tl::unexpected(std::move(read.error()));
        album.title = std::move(read->title);
        album.artist = std::move(read->artist);
    }
    auto stmt = conn.bound(kPendingAlbumTracks, album_id);
    if (!stmt) return tl::unexpected(stmt.error());
    auto tracks = db::read_rows<PendingTrack>(**stmt);
    if (!tracks) return tl::unexpected(tracks.error());
    // A duration of 0 or less is no duration to pair by.
    for (auto& track : *tracks) {
        // Durations of 0 or -5 become empty, 215000 stays; the first test keeps an absent value
        // from being read.
        if (track.duration_ms && *track.duration_ms <= 0) track.duration_ms.reset();
    }
    album.tracks = std::move(*tracks);
    return std::optional<PendingAlbum>(std::move(album));
}

tl::expected<std::vector<CoverCandidate>, DatabaseError> cover_candidates(db::SqliteConnection& conn) {
    auto stmt = conn.bound(kCoverCandidates);
    if (!stmt) return tl::unexpected(stmt.error());
    return db::read_rows<CoverCandidate>(**stmt);
}

}  // namespace larkspin::enrichment::engine
