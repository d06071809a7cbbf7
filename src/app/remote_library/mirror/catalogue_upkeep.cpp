#include "app/remote_library/mirror/catalogue_upkeep.hpp"

#include <string>

#include "app/remote_library/mirror/mirror_state.hpp"
#include "core/db/pool.hpp"
#include "core/db/transaction.hpp"

namespace larkspin::remote_library::mirror {

namespace {

constexpr std::string_view kAlbumCounts =
    "SELECT count(*), coalesce(sum(mirrored_at IS NOT NULL), 0) FROM remote_album";
constexpr std::string_view kCatalogueTrackCount = "SELECT count(*) FROM remote_track WHERE in_catalogue = 1";
constexpr std::string_view kArtistCount = "SELECT count(*) FROM remote_artist";
constexpr std::string_view kLibraryCounts =
    "SELECT count(*), coalesce(sum(mirrored_at IS NULL), 0) FROM remote_library";
constexpr std::string_view kOldestLibrarySweep = "SELECT min(mirrored_at) FROM remote_library";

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

struct TwoCounts {
    std::int64_t first = 0;
    std::int64_t second = 0;
};

tl::expected<TwoCounts, AppError> read_counts(db::SqliteConnection& conn, std::string_view sql) {
    auto stmt = conn.bound(sql);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    auto row = (*stmt)->step();
    if (!row) return tl::unexpected(AppError(row.error()));
    TwoCounts counts;
    if (*row) {
        counts.first = (*stmt)->column_int64(0);
        if ((*stmt)->column_count() > 1) counts.second = (*stmt)->column_int64(1);
    }
    (*stmt)->reset();
    return counts;
}

}  // namespace

tl::expected<CatalogueStats, AppError> catalogue_stats(db::Pool& pool) {
    auto conn = pool.acquire();
    if (!conn) return tl::unexpected(AppError(conn.error()));
    CatalogueStats stats;
    auto albums = read_counts(**conn, kAlbumCounts);
    if (!albums) return tl::unexpected(albums.error());
    stats.albums = albums->first;
    stats.albums_mirrored = albums->second;
    auto tracks = read_counts(**conn, kCatalogueTrackCount);
    if (!tracks) return tl::unexpected(tracks.error());
    stats.tracks = tracks->first;
    auto artists = read_counts(**conn, kArtistCount);
    if (!artists) return tl::unexpected(artists.error());
    stats.artists = artists->first;
    auto libraries = read_counts(**conn, kLibraryCounts);
    if (!libraries) return tl::unexpected(libraries.error());
    stats.libraries = libraries->first;
    if (libraries->first > 0 && libraries->second == 0) {
        auto oldest = read_counts(**conn, kOldestLibrarySweep);
        if (!oldest) return tl::unexpected(oldest.error());
        stats.mirrored_at = oldest->first;
    }
    return stats;
}

tl::expected<void, AppError> clear_catalogue(db::Pool& pool) {
    MirrorHold hold;
    if (!hold.held()) return tl::unexpected(AppError::other(std::string(kCopyRunning)));
    auto tx = db::Transaction::begin(pool);
    if (!tx) return tl::unexpected(AppError(tx.error()));
    for (const auto sql : kClearStatements)
        if (auto done = (*tx)->exec(sql); !done) return tl::unexpected(AppError(done.error()));
    if (auto done = tx->commit(); !done) return tl::unexpected(AppError(done.error()));
    return {};
}

}  // namespace larkspin::remote_library::mirror
