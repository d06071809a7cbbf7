#include "app/enrichment/pass_selection.hpp"

#include <string_view>

#include "core/db/single_value.hpp"
#include "core/enrichment/album_store.hpp"

namespace larkspin::enrichment::engine {
namespace {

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

constexpr std::string_view kPendingAlbumCount = "SELECT COUNT(*)" LARKSPIN_PENDING_ALBUM_WHERE;
constexpr std::string_view kPendingAlbumPage =
    "SELECT al.id" LARKSPIN_PENDING_ALBUM_WHERE " AND al.id > ?2 ORDER BY al.id LIMIT ?3";
constexpr std::string_view kPendingArtistCount = "SELECT COUNT(*)" LARKSPIN_PENDING_ARTIST_WHERE;
constexpr std::string_view kPendingArtistPage =
    "SELECT a.id, a.name" LARKSPIN_PENDING_ARTIST_WHERE " AND a.id > ?3 ORDER BY a.id LIMIT ?4";

#undef LARKSPIN_PENDING_ALBUM_WHERE
#undef LARKSPIN_PENDING_ARTIST_WHERE

constexpr std::string_view kPendingAlbumHead =
    "SELECT al.title, COALESCE(al.album_artist, ar.name) FROM album al"
    " LEFT JOIN artist ar ON ar.id = al.artist_id WHERE al.id = ? LIMIT 1";
constexpr std::string_view kPendingAlbumTracks =
    "SELECT id, title, duration_ms, track_number, disc_number, file_path FROM track"
    " WHERE album_id = ? AND is_available = 1"
    " ORDER BY COALESCE(disc_number, 1), COALESCE(track_number, 2147483647), file_path";
constexpr std::string_view kCoverCandidates =
    "SELECT m.album_id, m.release_mbid, m.release_group_mbid, m.has_front_cover FROM musicbrainz_album m"
    " JOIN album al ON al.id = m.album_id WHERE m.status = 'applied' AND m.release_mbid IS NOT NULL"
    " AND m.has_front_cover = 1 AND al.artwork_id IS NULL ORDER BY m.album_id";

std::optional<std::int64_t> optional_int(const db::SqliteStatement& s, int column) {
    if (s.column_is_null(column)) return std::nullopt;
    return s.column_int64(column);
}

// Every row of the statement through `read`.
template <class Row, class Read>
tl::expected<std::vector<Row>, DatabaseError> all_rows(db::SqliteConnection::Cached& stmt, Read&& read) {
    std::vector<Row> rows;
    for (;;) {
        auto row = stmt->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) return rows;
        rows.push_back(read(*stmt));
    }
}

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

tl::expected<std::int64_t, DatabaseError> count_pending_albums(db::SqliteConnection& conn, std::int64_t cutoff_ms) {
    return count_of(conn, kPendingAlbumCount, cutoff_ms);
}

tl::expected<std::int64_t, DatabaseError> count_pending_artists(db::SqliteConnection& conn, std::int64_t cutoff_ms) {
    return count_of(conn, kPendingArtistCount, cutoff_ms, kVariousArtistsName);
}

tl::expected<std::vector<std::int64_t>, DatabaseError> pending_album_page(db::SqliteConnection& conn,
                                                                         std::int64_t cutoff_ms, std::int64_t after) {
    return db::int64_column(conn, kPendingAlbumPage, cutoff_ms, after, kPageSize);
}

tl::expected<std::vector<PendingArtist>, DatabaseError> pending_artist_page(db::SqliteConnection& conn,
                                                                           std::int64_t cutoff_ms, std::int64_t after) {
    auto stmt = conn.bound(kPendingArtistPage, cutoff_ms, kVariousArtistsName, after, kPageSize);
    if (!stmt) return tl::unexpected(stmt.error());
    return all_rows<PendingArtist>(*stmt, [](const db::SqliteStatement& s) {
        return PendingArtist{s.column_int64(0), s.column_text(1).value_or("")};
    });
}

tl::expected<std::optional<PendingAlbum>, DatabaseError> load_pending_album(db::SqliteConnection& conn,
                                                                           std::int64_t album_id) {
    PendingAlbum album;
    album.id = album_id;
    {
        auto head = conn.bound(kPendingAlbumHead, album_id);
        if (!head) return tl::unexpected(head.error());
        auto row = (*head)->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) return std::optional<PendingAlbum>{};
        album.title = (*head)->column_text(0).value_or("");
        album.artist = (*head)->column_text(1);
    }
    auto stmt = conn.bound(kPendingAlbumTracks, album_id);
    if (!stmt) return tl::unexpected(stmt.error());
    auto tracks = all_rows<PendingTrack>(*stmt, [](const db::SqliteStatement& s) {
        PendingTrack track;
        track.id = s.column_int64(0);
        track.title = s.column_text(1).value_or("");
        if (const auto duration = optional_int(s, 2); duration && *duration > 0) track.duration_ms = duration;
        track.track_number = optional_int(s, 3);
        track.disc_number = optional_int(s, 4);
        track.file_path = s.column_text(5).value_or("");
        return track;
    });
    if (!tracks) return tl::unexpected(tracks.error());
    album.tracks = std::move(*tracks);
    return std::optional<PendingAlbum>(std::move(album));
}

tl::expected<std::vector<CoverCandidate>, DatabaseError> cover_candidates(db::SqliteConnection& conn) {
    auto stmt = conn.bound(kCoverCandidates);
    if (!stmt) return tl::unexpected(stmt.error());
    return all_rows<CoverCandidate>(*stmt, [](const db::SqliteStatement& s) {
        return CoverCandidate{s.column_int64(0), s.column_text(1).value_or(""), s.column_text(2),
                              s.column_int64(3) != 0};
    });
}

}  // namespace larkspin::enrichment::engine
