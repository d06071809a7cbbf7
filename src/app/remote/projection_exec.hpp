#pragma once
// The one statement runner of the projection's writers: statements come from
// the connection's cache (a snapshot runs the same few tens of thousands of
// times), and a database failure becomes the caller's `AppError`.
#include <cstdint>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::remote::projection {

// Statements that more than one writer runs.
inline constexpr std::string_view kDeletePlaylistRow = "DELETE FROM remote_playlist WHERE remote_id = ?";
inline constexpr std::string_view kDeleteShareRow = "DELETE FROM remote_share WHERE remote_id = ?";
inline constexpr std::string_view kDeleteShareTrackList = "DELETE FROM remote_share_track WHERE share_remote_id = ?";
inline constexpr std::string_view kInsertPlaylistEntry =
    "INSERT INTO remote_playlist_track (playlist_remote_id, position, track_remote_id) VALUES (?, ?, ?)";
inline constexpr std::string_view kInsertQueueEntry =
    "INSERT INTO remote_queue_track (position, track_remote_id) VALUES (?, ?)";
inline constexpr std::string_view kUpsertFavoriteRow =
    "INSERT INTO remote_favorite (entity_type, entity_id, starred_at) VALUES (?, ?, ?)\n"
    "         ON CONFLICT(entity_type, entity_id) DO UPDATE\n"
    "            SET starred_at = excluded.starred_at";
inline constexpr std::string_view kUpsertRatingRow =
    "INSERT INTO remote_rating (entity_type, entity_id, rating, updated_at) VALUES (?, ?, ?, ?)\n"
    "         ON CONFLICT(entity_type, entity_id) DO UPDATE\n"
    "            SET rating = excluded.rating, updated_at = excluded.updated_at";
inline constexpr std::string_view kInsertPlayRow =
    "INSERT OR REPLACE INTO remote_history (track_remote_id, played_at, submission) VALUES (?, ?, ?)";
// Ratings are stored from 1 to 5: a higher value from the server is clamped.
inline constexpr std::int64_t kHighestRating = 5;

template <class... Values>
tl::expected<void, AppError> run_statement(db::SqliteConnection& executor, std::string_view sql,
                                           const Values&... values) {
    auto stmt = executor.bound(sql, values...);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    if (auto done = (*stmt)->run(); !done) return tl::unexpected(AppError(done.error()));
    return {};
}

}  // namespace larkspin::remote::projection
