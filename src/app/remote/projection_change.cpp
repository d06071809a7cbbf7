/*
 * Turns one journal change into writes on the mirrored playlists, shares, queue, ratings,
 * favorites and play history. The entity type and action pick a handler, which reads the loosely
 * typed payload through the field helpers and runs its statements one after another on the
 * caller's connection, stopping at the first failure. Handlers often tell a missing member from
 * one that is present but empty, because the first leaves stored data alone and the second clears
 * it. Stored timestamps are not compared with the change's, so the change applied last wins and
 * the caller has to keep journal order.
 */
#include "app/remote/projection_change.hpp"

#include <algorithm>

#include "app/remote/local_namespace.hpp"
#include "app/remote/projection_store.hpp"
#include "app/remote/projection_exec.hpp"
#include "core/db/sqlite.hpp"
#include "core/logging/log.hpp"

namespace larkspin::remote::projection {

namespace {

constexpr std::string_view kLogTarget = "larkspin::remote::projection";

// A row that exists keeps its name and created_at; the separate updates below then write just what
// the payload states. A new row starts as not public.
constexpr std::string_view kInsertPlaylist =
    "INSERT INTO remote_playlist (remote_id, name, is_public, created_at, updated_at)\n"
    "         VALUES (?, ?, 0, ?, ?)\n"
    "         ON CONFLICT(remote_id) DO NOTHING";
constexpr std::string_view kPlaylistName = "UPDATE remote_playlist SET name = ? WHERE remote_id = ?";
constexpr std::string_view kPlaylistComment = "UPDATE remote_playlist SET comment = ? WHERE remote_id = ?";
constexpr std::string_view kPlaylistPublic = "UPDATE remote_playlist SET is_public = ? WHERE remote_id = ?";
constexpr std::string_view kPlaylistUpdated = "UPDATE remote_playlist SET updated_at = ? WHERE remote_id = ?";
constexpr std::string_view kDeletePlaylistTracks = "DELETE FROM remote_playlist_track WHERE playlist_remote_id = ?";

constexpr std::string_view kInsertShare =
    "INSERT INTO remote_share (remote_id, created_at, updated_at) VALUES (?, ?, ?)\n"
    "         ON CONFLICT(remote_id) DO NOTHING";
constexpr std::string_view kShareDescription = "UPDATE remote_share SET description = ? WHERE remote_id = ?";
constexpr std::string_view kShareExpires = "UPDATE remote_share SET expires_at = ? WHERE remote_id = ?";
constexpr std::string_view kShareUpdated = "UPDATE remote_share SET updated_at = ? WHERE remote_id = ?";

// The queue is a single row with id 1. The fifth parameter is a flag saying whether the payload
// had "current" at all: a NULL in the first parameter alone could not tell "nothing is current"
// from "not mentioned".
constexpr std::string_view kUpsertQueue =
    "INSERT INTO remote_queue (id, current_remote_id, position_ms, changed_by, updated_at)\n"
    "         VALUES (1, ?, ?, ?, ?)\n"
    "         ON CONFLICT(id) DO UPDATE SET\n"
    "            current_remote_id = CASE WHEN ? THEN excluded.current_remote_id ELSE current_remote_id END,\n"
    "            position_ms = excluded.position_ms,\n"
    "            changed_by = excluded.changed_by,\n"
    "            updated_at = excluded.updated_at";
constexpr std::string_view kDeleteQueueTracks = "DELETE FROM remote_queue_track";

constexpr std::string_view kDeleteRating = "DELETE FROM remote_rating WHERE entity_type = ? AND entity_id = ?";

// A member of another type, such as the string "5", reads the same as a missing one.
std::optional<std::int64_t> int_field(const wire::Value& payload, std::string_view key) {
    const auto* found = payload.find(key);
    if (!found) return std::nullopt;
    const auto* value = found->if_int();
    return value ? std::optional<std::int64_t>(*value) : std::nullopt;
}

// Three outcomes: true, false, or none for a missing or non-boolean member. Callers rely on the
// third to choose their own default.
std::optional<bool> bool_field(const wire::Value& payload, std::string_view key) {
    const auto* found = payload.find(key);
    if (!found) return std::nullopt;
    const auto* value = found->if_bool();
    return value ? std::optional<bool>(*value) : std::nullopt;
}

// Looks at the key alone, whatever type its value has, so a member that is there without a usable
// value can clear a column.
bool has_field(const wire::Value& payload, std::string_view key) { return payload.find(key) != nullptr; }

// The old list goes first, so a shorter new list leaves no tail behind. Positions follow the order
// of the ids: a, b, a is inserted as 0, 1, 2, with the repeated id getting its own entry.
tl::expected<void, AppError> replace_playlist_tracks(db::SqliteConnection& executor, const std::string& playlist,
                                                     const std::vector<std::string>& track_ids) {
    if (auto done = run_statement(executor, kDeletePlaylistTracks, playlist); !done) return done;
    std::int64_t position = 0;
    for (const auto& track : track_ids) {
        if (auto done = run_statement(executor, kInsertPlaylistEntry, playlist, position++, track); !done) return done;
    }
    return {};
}

// Makes sure the row exists, then updates it column by column, so a payload with just a new name
// leaves the comment and visibility as stored.
tl::expected<void, AppError> upsert_playlist(db::SqliteConnection& executor, const std::string& id,
                                             const SyncChange& change) {
    const wire::Value& p = change.payload;
    const auto name = str_field(p, "name");
    if (auto done = run_statement(executor, kInsertPlaylist, id, name.value_or(""), change.changed_at, change.changed_at); !done)
        return done;
    if (name) {
        if (auto done = run_statement(executor, kPlaylistName, *name, id); !done) return done;
    }
    // A comment that is present but not a string is written as NULL, which erases the stored one;
    // a missing comment skips the update.
    if (has_field(p, "comment")) {
        if (auto done = run_statement(executor, kPlaylistComment, str_field(p, "comment"), id); !done) return done;
    }
    if (const auto is_public = bool_field(p, "public")) {
        if (auto done = run_statement(executor, kPlaylistPublic, *is_public ? 1 : 0, id); !done) return done;
    }
    return run_statement(executor, kPlaylistUpdated, change.changed_at, id);
}

tl::expected<void, AppError> apply_playlist_upsert(db::SqliteConnection& executor, const std::string& id,
                                                   const SyncChange& change) {
    if (auto done = upsert_playlist(executor, id, change); !done) return done;
    // No track_ids means the list was not part of the change and stays. An empty array is still a
    // list and empties the playlist.
    if (const auto tracks = array_field(change.payload, "track_ids")) return replace_playlist_tracks(executor, id, *tracks);
    return {};
}

// Same scheme as upsert_playlist. A description or expires_at of the wrong type clears its column,
// and for the expiry that leaves the share with none.
tl::expected<void, AppError> upsert_share(db::SqliteConnection& executor, const std::string& id,
                                          const SyncChange& change) {
    const wire::Value& p = change.payload;
    if (auto done = run_statement(executor, kInsertShare, id, change.changed_at, change.changed_at); !done) return done;
    if (has_field(p, "description")) {
        if (auto done = run_statement(executor, kShareDescription, str_field(p, "description"), id); !done) return done;
    }
    if (has_field(p, "expires_at")) {
        if (auto done = run_statement(executor, kShareExpires, int_field(p, "expires_at"), id); !done) return done;
    }
    return run_statement(executor, kShareUpdated, change.changed_at, id);
}

tl::expected<void, AppError> apply_share_upsert(db::SqliteConnection& executor, const std::string& id,
                                                const SyncChange& change) {
    if (auto done = upsert_share(executor, id, change); !done) return done;
    if (const auto tracks = array_field(change.payload, "track_ids")) return replace_share_tracks(executor, id, *tracks);
    return {};
}

// Unlike "current", the position and client have no keep-if-missing rule. A payload of just
// position_ms 5000 keeps the current track and the track list, sets the position to 5000 and
// clears changed_by.
tl::expected<void, AppError> apply_queue(db::SqliteConnection& executor, const SyncChange& change) {
    const wire::Value& p = change.payload;
    const auto position = int_field(p, "position_ms");
    // A missing or negative position is stored as 0.
    const std::int64_t position_ms = position && *position > 0 ? *position : 0;
    if (auto done = run_statement(executor, kUpsertQueue, str_field(p, "current"), position_ms, str_field(p, "client"),
                        change.changed_at, has_field(p, "current") ? 1 : 0);
        !done)
        return done;
    // Without track_ids the queue row is updated and its list stays as it was.
    const auto tracks = array_field(p, "track_ids");
    if (!tracks) return {};
    if (auto done = run_statement(executor, kDeleteQueueTracks); !done) return done;
    std::int64_t at = 0;
    for (const auto& track : *tracks) {
        if (auto done = run_statement(executor, kInsertQueueEntry, at++, track); !done) return done;
    }
    return {};
}

// What a rating or favorite is attached to; the two strings together are the key of its row.
struct Entity {
    std::string type;
    std::string id;
};

// A payload that names no entity means a track whose id is the change's own entity_id.
Entity rated_entity(const SyncChange& change) {
    return {str_field(change.payload, "entity_type").value_or("track"),
            str_field(change.payload, "entity_id").value_or(change.entity_id)};
}

// A rating of 0, a negative one or one that is no integer means "unrated" and removes the row, as
// a delete does. A rating of 7 is stored as 5, one of 3 as it is.
tl::expected<void, AppError> apply_rating(db::SqliteConnection& executor, const SyncChange& change) {
    const Entity entity = rated_entity(change);
    const std::int64_t rating = int_field(change.payload, "rating").value_or(0);
    if (rating > 0 && change.action != "delete")
        return run_statement(executor, kUpsertRatingRow, entity.type, entity.id, std::min(rating, kHighestRating), change.changed_at);
    return run_statement(executor, kDeleteRating, entity.type, entity.id);
}

tl::expected<void, AppError> apply_favorite(db::SqliteConnection& executor, const SyncChange& change) {
    const Entity entity = rated_entity(change);
    // Comparing the optional with false matches an explicit false and not a missing member, so an
    // upsert without "starred" adds the favorite.
    if (change.action == "delete" || bool_field(change.payload, "starred") == false)
        return delete_favorite(executor, entity.type, entity.id);
    return run_statement(executor, kUpsertFavoriteRow, entity.type, entity.id, change.changed_at);
}

tl::expected<void, AppError> apply_play(db::SqliteConnection& executor, const SyncChange& change) {
    const wire::Value& p = change.payload;
    // Here a missing member counts as true: none differs from false, so just an explicit false is
    // stored as 0.
    const bool submission = bool_field(p, "submission") != false;
    // The time of the change stands in when the payload gives no played_at. The insert replaces a
    // row that clashes on a unique key, so such a play is not stored twice.
    return run_statement(executor, kInsertPlayRow, str_field(p, "track_id").value_or(change.entity_id),
               int_field(p, "played_at").value_or(change.changed_at), submission ? 1 : 0);
}

// Deletes a playlist's or share's track list, then the row itself.
tl::expected<void, AppError> delete_with_tracks(db::SqliteConnection& executor, std::string_view tracks_sql,
                                                std::string_view row_sql, const std::string& id) {
    if (auto done = run_statement(executor, tracks_sql, id); !done) return done;
    return run_statement(executor, row_sql, id);
}

}  // namespace

// An empty string counts as present, so callers using value_or do not fall back for it.
std::optional<std::string> str_field(const wire::Value& payload, std::string_view key) {
    const auto* found = payload.find(key);
    if (!found) return std::nullopt;
    const auto* text = found->if_string();
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// None means no array was there, while an empty array gives an empty vector; the callers treat the
// two differently. Dropped elements leave no gap: "a", 3, "b" becomes a, b, later stored at
// positions 0 and 1.
std::optional<std::vector<std::string>> array_field(const wire::Value& payload, std::string_view key) {
    const auto* found = payload.find(key);
    if (!found || !found->is_array()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& element : found->elements()) {
        if (const auto* text = element.if_string()) out.push_back(*text);
    }
    return out;
}

tl::expected<bool, AppError> apply_change(db::SqliteConnection& executor, const SyncChange& change) {
    const std::string& type = change.entity_type;
    const std::string& action = change.action;
    const bool playlist = type == "playlist";
    const bool share = type == "share";
    std::string target = change.entity_id;
    if (playlist || share) {
        // An upsert writes to the id in the payload when there is one, else to the change's
        // entity_id.
        target = str_field(change.payload, "id").value_or(change.entity_id);
        // Both ids are checked because upserts use the target and deletes use entity_id. A match
        // in either could overwrite or remove a row that was created here and still awaits its
        // server id.
        if (is_local_namespace_id(target) || is_local_namespace_id(change.entity_id)) {
            log::warn(kLogTarget, "change ignored: its identifier is in the local namespace",
                      {{"entity_type", type}});
            return true;
        }
    }
    // Starts out as success; the branch taken below overwrites it with its handler's result.
    tl::expected<void, AppError> done;
    if (playlist && action == "upsert") {
        done = apply_playlist_upsert(executor, target, change);
    } else if (playlist && action == "delete") {
        done = delete_with_tracks(executor, kDeletePlaylistTracks, kDeletePlaylistRow, change.entity_id);
    } else if (share && action == "upsert") {
        done = apply_share_upsert(executor, target, change);
    } else if (share && action == "delete") {
        done = delete_with_tracks(executor, kDeleteShareTrackList, kDeleteShareRow, change.entity_id);
    } else if (type == "queue" && action == "upsert") {
        done = apply_queue(executor, change);
    } else if (type == "rating" && (action == "upsert" || action == "delete")) {
        done = apply_rating(executor, change);
    } else if (type == "favorite" && (action == "upsert" || action == "delete")) {
        done = apply_favorite(executor, change);
    } else if (type == "scrobble") {
        // The action is not looked at for a scrobble: each one adds to the history.
        done = apply_play(executor, change);
    } else {
        // An unknown type or action counts as skipped, not as an error, so it does not stop the
        // caller's page of changes.
        return true;
    }
    if (!done) return tl::unexpected(done.error());
    // Applied means the statements ran, not that a row changed: deleting a playlist that is not
    // stored also ends here.
    return false;
}

}  // namespace larkspin::remote::projection
