/*
 * Counts what the mirror holds and empties it again. The statistics come from a few aggregate
 * statements run on one pooled connection, each decoded into a small row type by column name. The
 * clear takes the mirror hold first and then runs its statements in one transaction, so it either
 * empties the catalogue completely or changes nothing. Both work on the same mirrored_at and
 * in_catalogue columns, so clearing also resets what the statistics report.
 */
#include "app/remote_library/mirror/catalogue_upkeep.hpp"

#include <optional>
#include <string>

#include "app/remote_library/mirror/mirror_state.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/db/transaction.hpp"

namespace larkspin::remote_library::mirror {

namespace {

// The IS NOT NULL test yields 1 or 0, so the sum counts mirrored albums: three albums with two
// times set give 3 and 2. Over an empty table sum is NULL, which coalesce turns into 0 for the
// plain integer field.
constexpr std::string_view kAlbumCounts =
    "SELECT count(*) AS albums, coalesce(sum(mirrored_at IS NOT NULL), 0) AS albums_mirrored FROM remote_album";
// Tracks the clear keeps for playlists, history and the like have in_catalogue 0 and are not
// counted.
constexpr std::string_view kCatalogueTrackCount = "SELECT count(*) AS tracks FROM remote_track WHERE in_catalogue = 1";
constexpr std::string_view kArtistCount = "SELECT count(*) AS artists FROM remote_artist";
constexpr std::string_view kLibraryCounts =
    "SELECT count(*) AS libraries, coalesce(sum(mirrored_at IS NULL), 0) AS unswept FROM remote_library";
// SQL's min skips NULL, so this alone would hide libraries not yet swept; catalogue_stats runs it
// only when there are none.
constexpr std::string_view kOldestLibrarySweep = "SELECT min(mirrored_at) AS mirrored_at FROM remote_library";

// The clear, in this order, in one transaction.
constexpr std::string_view kClearStatements[] = {
    "DELETE FROM remote_track WHERE in_catalogue = 1\n"
    "  AND remote_id NOT IN (SELECT track_remote_id FROM remote_playlist_track)\n"
    "  AND remote_id NOT IN (SELECT track_remote_id FROM remote_queue_track)\n"
    "  AND remote_id NOT IN (SELECT track_remote_id FROM remote_history)\n"
    "  AND remote_id NOT IN (SELECT track_remote_id FROM remote_share_track)\n"
    "  AND remote_id NOT IN (SELECT entity_id FROM remote_favorite WHERE entity_type = 'track')\n"
    "  AND remote_id NOT IN (SELECT entity_id FROM remote_rating WHERE entity_type = 'track')",
    "UPDATE remote_track SET in_catalogue = 0 WHERE in_catalogue = 1",
    "DELETE FROM remote_album",
    "DELETE FROM remote_artist",
    "UPDATE remote_library SET mirrored_at = NULL, events_cursor = NULL",
};

// Each statement's one row, read by column name: a stored time of another type
// fails the statistics instead of reading as 0 or as a cut-down number.
struct AlbumCounts {
    std::int64_t albums = 0;
    std::int64_t albums_mirrored = 0;
};
// These names must equal the AS aliases in the statement, since columns are found by name.
constexpr auto describe(wire::Tag<AlbumCounts>) {
    return wire::record<AlbumCounts>("AlbumCounts", wire::field("albums", &AlbumCounts::albums),
                                     wire::field("albums_mirrored", &AlbumCounts::albums_mirrored));
}
struct TrackCount {
    std::int64_t tracks = 0;
};
constexpr auto describe(wire::Tag<TrackCount>) {
    return wire::record<TrackCount>("TrackCount", wire::field("tracks", &TrackCount::tracks));
}
struct ArtistCount {
    std::int64_t artists = 0;
};
constexpr auto describe(wire::Tag<ArtistCount>) {
    return wire::record<ArtistCount>("ArtistCount", wire::field("artists", &ArtistCount::artists));
}
struct LibraryCounts {
    std::int64_t libraries = 0;
    std::int64_t unswept = 0;
};
constexpr auto describe(wire::Tag<LibraryCounts>) {
    return wire::record<LibraryCounts>("LibraryCounts", wire::field("libraries", &LibraryCounts::libraries),
                                       wire::field("unswept", &LibraryCounts::unswept));
}
struct OldestSweep {
    // Optional because min answers NULL when no library has a time.
    std::optional<std::int64_t> mirrored_at;
};
constexpr auto describe(wire::Tag<OldestSweep>) {
    return wire::record<OldestSweep>("OldestSweep", wire::field("mirrored_at", &OldestSweep::mirrored_at));
}

// The single row of an aggregate statement.
template <class Row>
tl::expected<Row, AppError> read_one(db::SqliteConnection& conn, std::string_view sql) {
    auto stmt = conn.bound(sql);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    auto rows = db::read_rows<Row>(**stmt);
    if (!rows) return tl::unexpected(AppError(rows.error()));
    // An aggregate without GROUP BY gives one row even for an empty table; the default row covers
    // an empty result with zeros.
    return rows->empty() ? Row{} : std::move(rows->front());
}

}  // namespace

tl::expected<CatalogueStats, AppError> catalogue_stats(db::Pool& pool) {
    auto conn = pool.acquire();
    if (!conn) return tl::unexpected(AppError(conn.error()));
    CatalogueStats stats;
    auto albums = read_one<AlbumCounts>(**conn, kAlbumCounts);
    if (!albums) return tl::unexpected(albums.error());
    stats.albums = albums->albums;
    stats.albums_mirrored = albums->albums_mirrored;
    auto tracks = read_one<TrackCount>(**conn, kCatalogueTrackCount);
    if (!tracks) return tl::unexpected(tracks.error());
    stats.tracks = tracks->tracks;
    auto artists = read_one<ArtistCount>(**conn, kArtistCount);
    if (!artists) return tl::unexpected(artists.error());
    stats.artists = artists->artists;
    auto libraries = read_one<LibraryCounts>(**conn, kLibraryCounts);
    if (!libraries) return tl::unexpected(libraries.error());
    stats.libraries = libraries->libraries;
    // The time is reported only once every library has been swept. Sweeps at 100, 250 and 180 give
    // 100, the age of the stalest part; if one of the three has no time, the field keeps its
    // default. The count test is needed because with no libraries unswept is 0 too.
    if (libraries->libraries > 0 && libraries->unswept == 0) {
        auto oldest = read_one<OldestSweep>(**conn, kOldestLibrarySweep);
        if (!oldest) return tl::unexpected(oldest.error());
        stats.mirrored_at = oldest->mirrored_at;
    }
    return stats;
}

tl::expected<void, AppError> clear_catalogue(db::Pool& pool) {
    // Declared before the transaction and so destroyed after it: the hold lasts until the
    // transaction has been committed or dropped. When it cannot be had, the clear is refused at
    // once instead of waiting.
    MirrorHold hold;
    if (!hold.held()) return tl::unexpected(AppError::other(std::string(kCopyRunning)));
    auto tx = db::Transaction::begin(pool);
    if (!tx) return tl::unexpected(AppError(tx.error()));
    // Order matters: the delete picks its rows by in_catalogue = 1, so lowering the flag first
    // would leave it nothing to remove. Tracks still referenced elsewhere survive the delete and
    // only lose the flag. The library rows stay too, but without their sweep times and event
    // cursors.
    for (const auto sql : kClearStatements)
        if (auto done = (*tx)->exec(sql); !done) return tl::unexpected(AppError(done.error()));
    // Until this succeeds none of the statements takes effect, so a failure midway leaves the
    // catalogue as it was.
    if (auto done = tx->commit(); !done) return tl::unexpected(AppError(done.error()));
    return {};
}

}  // namespace larkspin::remote_library::mirror
