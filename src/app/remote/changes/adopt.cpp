/*
 * Rewrites the mirror tables once the server has answered a queued change. Each adoption checks
 * for a row under the server's id, then either drops the local copy's tracks or copies the row and
 * moves its tracks, deletes the placeholder row, and last renames the queued edits. A tag edit
 * takes a separate path that overwrites one cached track. Nothing here commits, so the steps hold
 * together only inside the caller's transaction, and the first failed statement ends the sequence.
 */
#include "app/remote/changes/adopt.hpp"

#include "app/remote/changes/mutation_store.hpp"
#include "app/remote/projection_exec.hpp"
#include "core/base/clock.hpp"
#include "core/db/sqlite.hpp"
#include "core/text/name_match.hpp"

namespace larkspin::remote::mutation {

namespace {

using projection::run_statement;

constexpr std::string_view kPlaylistExists = "SELECT EXISTS(SELECT 1 FROM remote_playlist WHERE remote_id = ?)";
constexpr std::string_view kShareExists = "SELECT EXISTS(SELECT 1 FROM remote_share WHERE remote_id = ?)";
constexpr std::string_view kDropPlaylistTracks = "DELETE FROM remote_playlist_track WHERE playlist_remote_id = ?";
// The first parameter is the new id, the second the old one. With no row under the old id the
// SELECT is empty and nothing is inserted.
constexpr std::string_view kCopyPlaylistTo =
    "INSERT INTO remote_playlist (remote_id, name, comment, is_public, created_at, updated_at)\n"
    "       SELECT ?, name, comment, is_public, created_at, updated_at FROM remote_playlist WHERE remote_id = ?";
constexpr std::string_view kMovePlaylistEntries =
    "UPDATE remote_playlist_track SET playlist_remote_id = ? WHERE playlist_remote_id = ?";
// A null first parameter keeps the stored link, since COALESCE takes the first value that is not
// null.
constexpr std::string_view kShareLink = "UPDATE remote_share SET url = COALESCE(?, url) WHERE remote_id = ?";
constexpr std::string_view kCopyShareTo =
    "INSERT INTO remote_share (remote_id, description, expires_at, visit_count, url, created_at, updated_at)\n"
    "       SELECT ?, description, expires_at, visit_count, COALESCE(?, url), created_at, updated_at\n"
    "         FROM remote_share WHERE remote_id = ?";
constexpr std::string_view kMoveShareEntries =
    "UPDATE remote_share_track SET share_remote_id = ? WHERE share_remote_id = ?";

tl::expected<bool, AppError> row_exists(db::SqliteConnection& executor, std::string_view sql, std::string_view id) {
    // EXISTS yields one row holding 0 or 1, so the answer is in the column and not in whether a
    // row came back.
    auto stmt = executor.bound(sql, id);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    auto row = (*stmt)->step();
    if (!row) return tl::unexpected(AppError(row.error()));
    return *row && (*stmt)->column_int64(0) != 0;
}

}  // namespace

tl::expected<void, AppError> adopt_playlist_id(db::SqliteConnection& executor, std::string_view local_id,
                                               std::string_view server_id) {
    auto mirrored = row_exists(executor, kPlaylistExists, server_id);
    if (!mirrored) return tl::unexpected(mirrored.error());
    if (*mirrored) {
        if (auto done = run_statement(executor, kDropPlaylistTracks, local_id); !done) return done;
    } else {
        // The copy reads the placeholder row, so it has to come before the delete below, and the
        // new row is in place before any track entry points at it.
        if (auto done = run_statement(executor, kCopyPlaylistTo, server_id, local_id); !done) return done;
        if (auto done = run_statement(executor, kMovePlaylistEntries, server_id, local_id); !done) return done;
    }
    if (auto done = run_statement(executor, projection::kDeletePlaylistRow, local_id); !done) return done;
    return rename_pending(executor, local_id, server_id);
}

tl::expected<void, AppError> adopt_share_id(db::SqliteConnection& executor, std::string_view local_id,
                                            std::string_view server_id, const std::optional<std::string>& url) {
    auto mirrored = row_exists(executor, kShareExists, server_id);
    if (!mirrored) return tl::unexpected(mirrored.error());
    if (*mirrored) {
        if (auto done = run_statement(executor, kShareLink, url, server_id); !done) return done;
        if (auto done = run_statement(executor, projection::kDeleteShareTrackList, local_id); !done) return done;
    } else {
        if (auto done = run_statement(executor, kCopyShareTo, server_id, url, local_id); !done) return done;
        if (auto done = run_statement(executor, kMoveShareEntries, server_id, local_id); !done) return done;
    }
    if (auto done = run_statement(executor, projection::kDeleteShareRow, local_id); !done) return done;
    return rename_pending(executor, local_id, server_id);
}

}  // namespace larkspin::remote::mutation

namespace larkspin::remote::projection {

namespace {
constexpr std::string_view kStoreTrackEdit =
    "UPDATE remote_track SET title = ?, artist = ?, genre = ?, year = ?, track_no = ?, disc_no = ?,\n"
    "       sort_artist = ?, cached_at = ? WHERE remote_id = ?";
}  // namespace

tl::expected<void, AppError> write_track_tags(db::SqliteConnection& executor, std::string_view track_id,
                                              const TrackTags& tags) {
    std::optional<std::string> sort_artist;
    // The sort key comes from the artist text written by the same statement, so the two stay in
    // step; without an artist it has no value either.
    if (tags.artist) sort_artist = name_match::normalize_name(*tags.artist);
    return run_statement(executor, kStoreTrackEdit, tags.title, tags.artist, tags.genre, tags.year, tags.track_no,
                         tags.disc_no, sort_artist, clock::now_ms(), track_id);
}

tl::expected<void, AppError> store_track_edit(db::SqliteConnection& executor, const SongItem& song) {
    // An answer without a title stores an empty one, because the title in TrackTags cannot be
    // absent; the other tags pass on as absent and replace what was cached. The braces fill
    // TrackTags by position.
    return write_track_tags(executor, song.id,
                            {song.title.value_or(""), song.artist, song.genre, song.year, song.track, song.disc});
}

}  // namespace larkspin::remote::projection
