// The server playlist edits of the account writes.
#include <algorithm>

#include "app/remote/changes/account_writes.hpp"
#include "app/remote/changes/mutation_store.hpp"
#include "app/remote/changes/queue_one.hpp"
#include "app/remote/local_namespace.hpp"
#include "app/remote/projection_exec.hpp"
#include "core/base/clock.hpp"
#include "core/db/row.hpp"
#include "core/db/sqlite.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::remote::write {

namespace {

using projection::run_statement;

// The refusal create_playlist gives when the name holds nothing but white space.
constexpr std::string_view kPlaylistNeedsName = "a playlist needs a name";
// Binds id, name, created_at and updated_at in that order; is_public is fixed at 0, so a new
// playlist starts out private in the mirror.
constexpr std::string_view kInsertNewPlaylist =
    "INSERT INTO remote_playlist (remote_id, name, is_public, created_at, updated_at) VALUES (?, ?, 0, ?, ?)";
constexpr std::string_view kPlaylistEntries =
    "SELECT track_remote_id FROM remote_playlist_track\n          WHERE playlist_remote_id = ? ORDER BY position";
constexpr std::string_view kClearPlaylistEntries = "DELETE FROM remote_playlist_track WHERE playlist_remote_id = ?";
constexpr std::string_view kStampPlaylist = "UPDATE remote_playlist SET updated_at = ? WHERE remote_id = ?";
// MAX over no rows is NULL, which COALESCE turns into -1, so an empty playlist yields 0. Stored
// positions 0, 1 and 4 yield 5: gaps are left alone, not filled.
constexpr std::string_view kNextPosition =
    "SELECT COALESCE(MAX(position), -1) + 1 FROM remote_playlist_track\n          WHERE playlist_remote_id = ?";
constexpr std::string_view kRenamePlaylist = "UPDATE remote_playlist SET name = ? WHERE remote_id = ?";
constexpr std::string_view kClearPlaylistComment = "UPDATE remote_playlist SET comment = NULL WHERE remote_id = ?";
constexpr std::string_view kSetPlaylistComment = "UPDATE remote_playlist SET comment = ? WHERE remote_id = ?";
constexpr std::string_view kSetPlaylistPublic = "UPDATE remote_playlist SET is_public = ? WHERE remote_id = ?";

// One entry, read by column name: a stored id of another type fails the edit
// instead of rewriting the list with an empty id in its place.
struct PlaylistEntryRow {
    std::string track_remote_id;
};
// The field name must stay equal to the column name kPlaylistEntries selects, because the row is
// read by name.
constexpr auto describe(wire::Tag<PlaylistEntryRow>) {
    return wire::record<PlaylistEntryRow>("PlaylistEntryRow",
                                          wire::field("track_remote_id", &PlaylistEntryRow::track_remote_id));
}

// The index in the returned list is the entry's rank in position order, which differs from its
// stored position once positions have gaps. remove_playlist_tracks and move_playlist_track both
// count in these ranks.
tl::expected<std::vector<std::string>, AppError> playlist_entries(db::SqliteConnection& tx,
                                                                 const std::string& playlist_id) {
    auto stmt = tx.bound(kPlaylistEntries, playlist_id);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    auto rows = db::read_rows<PlaylistEntryRow>(**stmt);
    if (!rows) return tl::unexpected(AppError(rows.error()));
    std::vector<std::string> out;
    out.reserve(rows->size());
    for (auto& row : *rows) out.push_back(std::move(row.track_remote_id));
    return out;
}

// Writes the tracks at consecutive positions from `first`, so three tracks with first = 5 land at
// 5, 6 and 7. It stops at the first failing insert and leaves the earlier ones in place; undoing
// them is left to the caller's transaction.
tl::expected<void, AppError> insert_entries(db::SqliteConnection& tx, const std::string& playlist_id,
                                            const std::vector<std::string>& track_ids, std::int64_t first) {
    for (const auto& track : track_ids) {
        if (auto done = run_statement(tx, projection::kInsertPlaylistEntry, playlist_id, first++, track); !done)
            return done;
    }
    return {};
}

// The list rewritten at positions 0, 1, ... and the playlist stamped.
tl::expected<void, AppError> rewrite_entries(db::SqliteConnection& tx, const std::string& playlist_id,
                                             const std::vector<std::string>& entries) {
    // The old rows have to go first: a shorter list would otherwise leave its former tail behind.
    if (auto done = run_statement(tx, kClearPlaylistEntries, playlist_id); !done) return done;
    if (auto done = insert_entries(tx, playlist_id, entries, 0); !done) return done;
    return run_statement(tx, kStampPlaylist, clock::now_ms(), playlist_id);
}

// The first free position after the highest stored one (0 for no entries).
tl::expected<std::int64_t, AppError> next_position(db::SqliteConnection& tx, const std::string& playlist_id) {
    auto stmt = tx.bound(kNextPosition, playlist_id);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    auto row = (*stmt)->step();
    if (!row) return tl::unexpected(AppError(row.error()));
    return *row ? (*stmt)->column_int64(0) : 0;
}

// An edit naming only its playlist. Callers fill in just the parts they change, since the request
// later built from it leaves out unset and empty ones.
mutation::UpdatePlaylist playlist_update(const std::string& playlist_id) {
    mutation::UpdatePlaylist change;
    change.playlist_id = playlist_id;
    return change;
}

}  // namespace

// Creates the playlist in the mirror under a placeholder id and queues its creation under the same
// id. The caller gets that placeholder back and can edit the playlist before the server has
// answered.
tl::expected<std::string, AppError> create_playlist(db::SqliteConnection& tx, std::string_view name,
                                                    const std::vector<std::string>& track_ids) {
    // The trimmed name is both stored and queued, so mirror and server get the same text.
    const std::string trimmed(text::trim_white_space(name));
    if (trimmed.empty()) return tl::unexpected(AppError::other(std::string(kPlaylistNeedsName)));
    std::string placeholder = new_placeholder_id();
    // Read once, so that created_at and updated_at start out equal.
    const std::int64_t now = clock::now_ms();
    if (auto done = run_statement(tx, kInsertNewPlaylist, placeholder, trimmed, now, now); !done)
        return tl::unexpected(done.error());
    if (auto done = insert_entries(tx, placeholder, track_ids, 0); !done) return tl::unexpected(done.error());
    if (auto done = queue_one(tx, mutation::CreatePlaylist{placeholder, trimmed, track_ids}); !done)
        return tl::unexpected(done.error());
    return placeholder;
}

// Applies each part that is set to the mirror, then queues all of them as one change. An unset
// part keeps its stored value, and clear_comment wins over a comment given alongside it.
tl::expected<void, AppError> update_playlist(db::SqliteConnection& tx, const std::string& playlist_id,
                                             const PlaylistEdit& edit) {
    if (edit.name) {
        if (auto done = run_statement(tx, kRenamePlaylist, *edit.name, playlist_id); !done) return done;
    }
    if (edit.clear_comment) {
        if (auto done = run_statement(tx, kClearPlaylistComment, playlist_id); !done) return done;
    } else if (edit.comment) {
        if (auto done = run_statement(tx, kSetPlaylistComment, *edit.comment, playlist_id); !done) return done;
    }
    if (edit.is_public) {
        if (auto done = run_statement(tx, kSetPlaylistPublic, *edit.is_public ? 1 : 0, playlist_id); !done)
            return done;
    }
    if (auto done = run_statement(tx, kStampPlaylist, clock::now_ms(), playlist_id); !done) return done;
    auto change = playlist_update(playlist_id);
    change.name = edit.name;
    // Follows the same precedence as the mirror above, so the queued change never asks to set and
    // clear the comment at once.
    if (!edit.clear_comment) change.comment = edit.comment;
    change.is_public = edit.is_public;
    change.clear_comment = edit.clear_comment;
    return queue_one(tx, change);
}

// Removes the entries and the playlist row from the mirror, then either queues a delete or, for a
// placeholder, takes back what was queued.
tl::expected<void, AppError> delete_playlist(db::SqliteConnection& tx, const std::string& playlist_id) {
    if (auto done = run_statement(tx, kClearPlaylistEntries, playlist_id); !done) return done;
    if (auto done = run_statement(tx, projection::kDeletePlaylistRow, playlist_id); !done) return done;
    // The server never heard of a placeholder: withdraw its creation and edits.
    if (is_local_namespace_id(playlist_id)) return mutation::discard_pending(tx, playlist_id);
    return queue_one(tx, mutation::DeletePlaylist{playlist_id});
}

tl::expected<void, AppError> add_playlist_tracks(db::SqliteConnection& tx, const std::string& playlist_id,
                                                 const std::vector<std::string>& track_ids) {
    // Returns before the stamp and the queue, so adding nothing leaves no trace.
    if (track_ids.empty()) return {};
    auto first = next_position(tx, playlist_id);
    if (!first) return tl::unexpected(first.error());
    if (auto done = insert_entries(tx, playlist_id, track_ids, *first); !done) return done;
    if (auto done = run_statement(tx, kStampPlaylist, clock::now_ms(), playlist_id); !done) return done;
    auto change = playlist_update(playlist_id);
    // Only the added tracks are queued, not the whole list; the mirror likewise appends them after
    // the highest position.
    change.add = track_ids;
    return queue_one(tx, change);
}

// Drops entries by rank rather than by track id, so a track listed twice loses only the occurrence
// named. With entries a, b, c and ranks 0 and 2, only b is kept and is rewritten at position 0.
tl::expected<void, AppError> remove_playlist_tracks(db::SqliteConnection& tx, const std::string& playlist_id,
                                                    const std::vector<std::uint64_t>& ranks) {
    auto entries = playlist_entries(tx, playlist_id);
    if (!entries) return tl::unexpected(entries.error());
    std::vector<std::string> kept;
    for (std::uint64_t rank = 0; rank < entries->size(); ++rank) {
        if (std::find(ranks.begin(), ranks.end(), rank) == ranks.end()) kept.push_back((*entries)[rank]);
    }
    if (auto done = rewrite_entries(tx, playlist_id, kept); !done) return done;
    auto change = playlist_update(playlist_id);
    // The queued ranks refer to the list as it was before the removal, the same numbering the loop
    // above used.
    change.remove_indexes = ranks;
    return queue_one(tx, change);
}

// Moves one entry so that it ends up at rank `to`. Ranks past the end are clamped to the last
// entry: with four entries, a `to` of 9 means 3.
tl::expected<void, AppError> move_playlist_track(db::SqliteConnection& tx, const std::string& playlist_id,
                                                 std::uint64_t from, std::uint64_t to) {
    auto entries = playlist_entries(tx, playlist_id);
    if (!entries) return tl::unexpected(entries.error());
    const std::uint64_t n = entries->size();
    // Must come before the clamping, because n - 1 on an unsigned zero would wrap around to a huge
    // rank.
    if (n == 0) return {};
    const std::uint64_t f = std::min(from, n - 1);
    const std::uint64_t t = std::min(to, n - 1);
    // The order would not change, so nothing is rewritten, stamped or queued.
    if (f == t) return {};
    std::vector<std::string> moved = *entries;
    std::string entry = std::move(moved[f]);
    moved.erase(moved.begin() + static_cast<std::ptrdiff_t>(f));
    // After the erase the list is one shorter, so t is at most its end and is also the final rank.
    // Moving rank 0 to 2 in a, b, c, d gives b, c, d after the erase and b, c, a, d after the
    // insert.
    moved.insert(moved.begin() + static_cast<std::ptrdiff_t>(t), std::move(entry));
    if (auto done = rewrite_entries(tx, playlist_id, moved); !done) return done;
    // Sent as "remove every entry, append all in the new order".
    auto change = playlist_update(playlist_id);
    change.add = std::move(moved);
    // Counts to n because `moved` has just been moved from and its size can no longer be relied
    // on.
    for (std::uint64_t rank = 0; rank < n; ++rank) change.remove_indexes.push_back(rank);
    return queue_one(tx, change);
}

}  // namespace larkspin::remote::write
