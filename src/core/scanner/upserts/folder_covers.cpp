/*
 * Lists the albums a scanned folder touches and swaps an album's cover for a folder image. A
 * caller reads the candidates first, then passes the artwork id and hash it read back to the
 * refresh, which rewrites the album row only if that link still stands. No lock is held between
 * the two steps; the WHERE clause of the UPDATE detects a change made in the meantime.
 */
#include "core/scanner/upserts/folder_covers.hpp"

#include "core/db/row.hpp"
#include "core/db/sqlite.hpp"
#include "core/logging/log.hpp"

namespace larkspin::scanner::folder_covers {

namespace {

constexpr std::string_view kFolderCoversLogTarget = "larkspin::scanner::folder_covers";

// The subquery picks the albums by folder, the outer query then takes their available tracks from
// every folder: album 7 with one track in folder 1 and one in folder 2 gives two rows for folder
// 1. The LEFT JOIN keeps albums that have no cover yet.
constexpr std::string_view kAlbumCoverCandidatesSql =
    "SELECT t.album_id, t.file_path, al.artwork_id, aw.hash, al.artwork_source"
    " FROM track t JOIN album al ON al.id = t.album_id"
    " LEFT JOIN artwork aw ON aw.id = al.artwork_id"
    " WHERE t.is_available = 1 AND t.album_id IN (SELECT DISTINCT album_id FROM track"
    " WHERE folder_id = ? AND album_id IS NOT NULL AND is_available = 1)";

}  // namespace

tl::expected<void, DatabaseError> each_album_cover_candidate(db::SqliteConnection& conn, std::int64_t folder_id,
                                                             const std::function<void(AlbumCoverCandidate&&)>& take) {
    auto stmt = conn.prepare(kAlbumCoverCandidatesSql);
    if (!stmt) return tl::unexpected(stmt.error());
    if (auto bound = stmt->bind_all(folder_id); !bound) return tl::unexpected(bound.error());
    return db::each_row<AlbumCoverCandidate>(*stmt, take);
}

tl::expected<std::vector<AlbumCoverCandidate>, DatabaseError> album_cover_candidates(db::SqliteConnection& conn,
                                                                                     std::int64_t folder_id) {
    std::vector<AlbumCoverCandidate> rows;
    auto read = each_album_cover_candidate(conn, folder_id,
                                           [&rows](AlbumCoverCandidate&& row) { rows.push_back(std::move(row)); });
    if (!read) return tl::unexpected(read.error());
    return rows;
}

tl::expected<FolderCoverOutcome, DatabaseError> refresh_album_cover(db::SqliteConnection& conn,
                                                                    std::int64_t album_id,
                                                                    std::optional<std::int64_t> expected_artwork_id,
                                                                    const std::optional<std::string>& expected_hash,
                                                                    const ArtworkInput& image) {
    // An album without a cover has no expected hash and so goes on to the update.
    if (expected_hash && *expected_hash == image.hash) return FolderCoverOutcome::Unchanged;
    // The sidecar's row is a folder picture, whatever source the caller's input names.
    ArtworkInput sidecar = image;
    sidecar.source = ArtworkSource::Folder;
    auto artwork_id = upserts::upsert_artwork(conn, sidecar);
    if (!artwork_id) return tl::unexpected(artwork_id.error());
    // IS also matches NULL with NULL, so an album read without a cover can be updated; "=" would
    // never match it. A cover whose source is NULL fails the second test and stays.
    auto updated = conn.execute(
        "UPDATE album SET artwork_id = ?, artwork_source = 'folder' WHERE id = ? AND artwork_id IS ?"
        " AND (artwork_id IS NULL OR artwork_source = 'folder')",
        *artwork_id, album_id, expected_artwork_id);
    if (!updated) return tl::unexpected(updated.error());
    // The row count is the only sign of whether the guard held: if 5 was expected and the album
    // now links 9, no row matches and the count is 0.
    if (conn.changes() == 1) {
        log::debug(kFolderCoversLogTarget, "refreshed album cover from folder sidecar",
                   {{"album_id", album_id}, {"hash", image.hash}});
        return FolderCoverOutcome::Refreshed;
    }
    log::debug(kFolderCoversLogTarget, "album cover changed under us; leaving it alone", {{"album_id", album_id}});
    return FolderCoverOutcome::LeftAlone;
}

}  // namespace larkspin::scanner::folder_covers
