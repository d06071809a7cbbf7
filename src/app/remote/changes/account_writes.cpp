// Ratings, favourites, shares, the saved queue, plays and track tags of the
// account writes.
#include "app/remote/changes/account_writes.hpp"

#include "app/db/profile_meta.hpp"
#include "app/remote/changes/adopt.hpp"
#include "app/remote/changes/mutation_store.hpp"
#include "app/remote/changes/queue_one.hpp"
#include "app/remote/local_namespace.hpp"
#include "app/remote/projection_exec.hpp"
#include "app/remote/projection_store.hpp"
#include "core/base/clock.hpp"
#include "core/base/strings.hpp"
#include "core/db/sqlite.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::remote {

// The separator is a semicolon followed by a space, so a bare semicolon stays inside a name:
// "Rock; ; Pop" gives "Rock" and "Pop", while "Rock;Pop" stays one value. Pieces that are blank
// after trimming are dropped; order and duplicates are kept.
std::vector<std::string> split_tag_values(std::string_view text) {
    std::vector<std::string> out;
    for (const auto piece : base::split(text, "; ")) {
        const auto name = text::trim_white_space(piece);
        if (!name.empty()) out.emplace_back(name);
    }
    return out;
}

}  // namespace larkspin::remote

namespace larkspin::remote::write {

namespace {

using projection::run_statement;

constexpr std::string_view kPlaceholderPrefix = "local:";
constexpr std::string_view kRatingRange = "a rating is 0 to 5 stars";
constexpr std::string_view kShareNeedsTrack = "a share needs at least one track";
constexpr std::string_view kTrackNeverHeardOf = "a track the server has never heard of cannot be corrected";
constexpr std::string_view kDeleteRatingRow = "DELETE FROM remote_rating WHERE entity_type = ? AND entity_id = ?";
constexpr std::string_view kInsertNewShare =
    "INSERT INTO remote_share (remote_id, description, expires_at, created_at, updated_at) VALUES (?, ?, ?, ?, ?)";
constexpr std::string_view kInsertShareEntry =
    "INSERT INTO remote_share_track (share_remote_id, position, track_remote_id) VALUES (?, ?, ?)";
// Clearing and setting are separate statements because an absent value in ShareEdit means "leave
// as it is" and so cannot also stand for NULL.
constexpr std::string_view kClearShareDescription = "UPDATE remote_share SET description = NULL WHERE remote_id = ?";
constexpr std::string_view kSetShareDescription = "UPDATE remote_share SET description = ? WHERE remote_id = ?";
constexpr std::string_view kClearShareExpiry = "UPDATE remote_share SET expires_at = NULL WHERE remote_id = ?";
constexpr std::string_view kSetShareExpiry = "UPDATE remote_share SET expires_at = ? WHERE remote_id = ?";
constexpr std::string_view kStampShare = "UPDATE remote_share SET updated_at = ? WHERE remote_id = ?";
// The queue is one row with id 1, so each save replaces the last; its tracks live in a table of
// their own and are rewritten separately by save_queue.
constexpr std::string_view kSaveQueueRow =
    "INSERT INTO remote_queue (id, current_remote_id, position_ms, changed_by, updated_at) VALUES (1, ?, ?, ?, ?)\n"
    "         ON CONFLICT(id) DO UPDATE SET current_remote_id = excluded.current_remote_id,\n"
    "            position_ms = excluded.position_ms, changed_by = excluded.changed_by,\n"
    "            updated_at = excluded.updated_at";
constexpr std::string_view kClearQueueEntries = "DELETE FROM remote_queue_track";

// Blank input becomes none, which update_track_tags relies on to tell "no value given" from a real
// one; other text comes back trimmed.
std::optional<std::string> non_blank(std::string_view text) {
    const auto trimmed = text::trim_white_space(text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

}  // namespace

// Stands in for the server's id until there is one. The prefix sets it apart from server ids, and
// the random UUID lets several unsent shares exist side by side.
std::string new_placeholder_id() { return std::string(kPlaceholderPrefix) + profile_meta::new_uuid_v4(); }

// Like the other writes here, changes the local row first and then queues the matching change for
// the server. Both must run in one transaction: a failure returns at once without undoing earlier
// statements, so the caller has to roll back to keep mirror and queue in step.
tl::expected<void, AppError> set_rating(db::SqliteConnection& tx, std::string_view entity_type,
                                        std::string_view entity_id, std::uint8_t rating) {
    if (rating > projection::kHighestRating) return tl::unexpected(AppError::other(std::string(kRatingRange)));
    // Zero stars means "no rating": the row is deleted rather than stored as 0, and a ClearRating
    // is queued in place of a SetRating.
    if (rating == 0) {
        if (auto done = run_statement(tx, kDeleteRatingRow, entity_type, entity_id); !done) return done;
        return queue_one(tx, mutation::ClearRating{std::string(entity_type), std::string(entity_id)});
    }
    if (auto done = run_statement(tx, projection::kUpsertRatingRow, entity_type, entity_id,
                                  static_cast<std::int64_t>(rating), clock::now_ms());
        !done)
        return done;
    return queue_one(tx, mutation::SetRating{std::string(entity_type), std::string(entity_id), rating});
}

// Unlike a rating, both directions queue the same kind of change, with the flag telling them
// apart.
tl::expected<void, AppError> set_favorite(db::SqliteConnection& tx, std::string_view entity_type,
                                          std::string_view entity_id, bool starred) {
    auto done = starred ? run_statement(tx, projection::kUpsertFavoriteRow, entity_type, entity_id, clock::now_ms())
                        : projection::delete_favorite(tx, entity_type, entity_id);
    if (!done) return done;
    return queue_one(tx, mutation::SetFavorite{std::string(entity_type), std::string(entity_id), starred});
}

// Returns the placeholder id under which the share is stored locally. The share row, its entries
// and the queued change all carry that same id, so they can be matched up later.
tl::expected<std::string, AppError> create_share(db::SqliteConnection& tx, const std::vector<std::string>& track_ids,
                                                 const std::optional<std::string>& description,
                                                 std::optional<std::int64_t> expires_at) {
    if (track_ids.empty()) return tl::unexpected(AppError::other(std::string(kShareNeedsTrack)));
    std::string placeholder = new_placeholder_id();
    const std::int64_t now = clock::now_ms();
    if (auto done = run_statement(tx, kInsertNewShare, placeholder, description, expires_at, now, now); !done)
        return tl::unexpected(done.error());
    // Positions count from 0 in the order given, so three tracks get 0, 1 and 2; a track listed
    // twice gets two entries.
    std::int64_t position = 0;
    for (const auto& track : track_ids) {
        if (auto done = run_statement(tx, kInsertShareEntry, placeholder, position++, track); !done)
            return tl::unexpected(done.error());
    }
    if (auto done = queue_one(tx, mutation::CreateShare{placeholder, track_ids, description, expires_at}); !done)
        return tl::unexpected(done.error());
    return placeholder;
}

// For each field a clear flag wins over a value given with it, and with neither the column is left
// untouched.
tl::expected<void, AppError> update_share(db::SqliteConnection& tx, const std::string& share_id,
                                          const ShareEdit& edit) {
    if (edit.clear_description) {
        if (auto done = run_statement(tx, kClearShareDescription, share_id); !done) return done;
    } else if (edit.description) {
        if (auto done = run_statement(tx, kSetShareDescription, *edit.description, share_id); !done) return done;
    }
    if (edit.clear_expires_at) {
        if (auto done = run_statement(tx, kClearShareExpiry, share_id); !done) return done;
    } else if (edit.expires_at) {
        if (auto done = run_statement(tx, kSetShareExpiry, *edit.expires_at, share_id); !done) return done;
    }
    // Runs even when the edit holds no field, so the share's time moves with every call that gets
    // this far.
    if (auto done = run_statement(tx, kStampShare, clock::now_ms(), share_id); !done) return done;
    // Repeats the precedence used for the row: a value that lost to its clear flag is dropped here
    // too, so the queued change never asks for both.
    mutation::UpdateShare change{share_id, edit.clear_description ? std::nullopt : edit.description,
                                 edit.clear_expires_at ? std::nullopt : edit.expires_at, edit.clear_description,
                                 edit.clear_expires_at};
    return queue_one(tx, change);
}

tl::expected<void, AppError> delete_share(db::SqliteConnection& tx, const std::string& share_id) {
    // The entries go before the share they point to, so a failure between the two leaves no entry
    // without its share.
    if (auto done = run_statement(tx, projection::kDeleteShareTrackList, share_id); !done) return done;
    if (auto done = run_statement(tx, projection::kDeleteShareRow, share_id); !done) return done;
    // The server never created a placeholder share: withdraw its pending changes.
    if (is_local_namespace_id(share_id)) return mutation::discard_pending(tx, share_id);
    return queue_one(tx, mutation::DeleteShare{share_id});
}

tl::expected<void, AppError> save_queue(db::SqliteConnection& tx, const std::vector<std::string>& track_ids,
                                        const std::optional<std::string>& current, std::int64_t position_ms,
                                        const std::optional<std::string>& client) {
    // A negative position is stored as 0. The clamped value, not the argument, also goes into the
    // queued change, so both sides resume at the same point.
    const std::int64_t position = position_ms > 0 ? position_ms : 0;
    if (auto done = run_statement(tx, kSaveQueueRow, current, position, client, clock::now_ms()); !done) return done;
    // The old entries must go before the new ones are numbered from 0, or tracks of a longer
    // previous queue would remain behind the new ones. An empty list is allowed and leaves the
    // queue without tracks.
    if (auto done = run_statement(tx, kClearQueueEntries); !done) return done;
    std::int64_t at = 0;
    for (const auto& track : track_ids) {
        if (auto done = run_statement(tx, projection::kInsertQueueEntry, at++, track); !done) return done;
    }
    return queue_one(tx, mutation::SaveQueue{track_ids, current, position, client});
}

tl::expected<void, AppError> scrobble(db::SqliteConnection& tx, const std::string& track_id, bool submission,
                                      std::optional<std::int64_t> played_at) {
    // Taken once, so that the history row and the queued report carry the same time even when the
    // caller gave none.
    const std::int64_t at = played_at.value_or(clock::now_ms());
    // Only a submitted play enters the history; a "now playing" report does not.
    if (submission) {
        if (auto done = run_statement(tx, projection::kInsertPlayRow, track_id, at, 1); !done) return done;
    }
    return queue_one(tx, mutation::Scrobble{track_id, submission, at});
}

// The local row keeps artist and genre as one joined text, while the queued change carries them as
// lists: "Ana; Ben" is written as it stands and sent as "Ana" and "Ben".
tl::expected<void, AppError> update_track_tags(db::SqliteConnection& tx, const std::string& track_id,
                                               const TrackMetadataEdit& edit) {
    // Checked before anything is written, so a refused edit leaves the local tags as they were.
    if (is_local_namespace_id(track_id)) return tl::unexpected(AppError::other(std::string(kTrackNeverHeardOf)));
    const auto title = non_blank(edit.title);
    const auto artist = non_blank(edit.artist);
    const auto genre = non_blank(edit.genre);
    // A blank title is passed on as an empty string here, but as none in the queued change below.
    if (auto done = projection::write_track_tags(
            tx, track_id, {title.value_or(""), artist, genre, edit.year, edit.track_number, edit.disc_number});
        !done)
        return done;
    mutation::UpdateTrackMetadata change{track_id, title, std::nullopt, std::nullopt, edit.year, edit.track_number,
                                         edit.disc_number};
    // A blank artist or genre leaves its list unset instead of empty, keeping "not given" distinct
    // from "no names".
    if (artist) change.artists = split_tag_values(*artist);
    if (genre) change.genres = split_tag_values(*genre);
    return queue_one(tx, change);
}

}  // namespace larkspin::remote::write
