/*
 * Rebuilds a profile's local projection from one full server snapshot. apply_snapshot() fetches it
 * and seals the share links, then opens a write transaction in which replace_with_snapshot()
 * deletes the old rows and calls the write helpers in turn. The new cursor is stored in that same
 * transaction, and the server hears of it only after the commit. Every step hands its first
 * failure straight up, which leaves the transaction uncommitted.
 */
#include "app/remote/snapshot.hpp"

#include <algorithm>
#include <array>

#include "app/remote/projection_exec.hpp"
#include "app/remote/local_namespace.hpp"
#include "app/remote/projection_store.hpp"
#include "app/remote/remote_client.hpp"
#include "app/remote/sync_pass.hpp"
#include "app/state/app_state.hpp"
#include "core/base/clock.hpp"
#include "core/db/sqlite.hpp"
#include "core/logging/log.hpp"
#include "platform/credential_store/value_seal.hpp"

namespace larkspin::remote {

namespace {

constexpr std::string_view kSnapshotLogTarget = "larkspin::remote::sync";
constexpr std::string_view kSnapshotPath = "/api/v2/sync/snapshot";
// Bound to the NOT GLOB deletes below: a row with the identifier "local:7" stays, one with "p9"
// goes.
constexpr std::string_view kLocalPattern = "local:*";

// Each statement takes exactly one parameter, the pattern to spare. Track rows go before the
// playlists and shares they refer to.
constexpr std::array<std::string_view, 4> kDropServerOwned = {
    "DELETE FROM remote_playlist_track WHERE playlist_remote_id NOT GLOB ?",
    "DELETE FROM remote_playlist WHERE remote_id NOT GLOB ?",
    "DELETE FROM remote_share_track WHERE share_remote_id NOT GLOB ?",
    "DELETE FROM remote_share WHERE remote_id NOT GLOB ?"};
// These take no parameter and empty their tables completely, so a favourite or rating that the
// snapshot lacks disappears.
constexpr std::array<std::string_view, 5> kDropUserData = {
    "DELETE FROM remote_favorite", "DELETE FROM remote_rating", "DELETE FROM remote_history",
    "DELETE FROM remote_queue_track", "DELETE FROM remote_queue"};

constexpr std::string_view kSnapshotPlaylist =
    "INSERT INTO remote_playlist (remote_id, name, comment, is_public, created_at, updated_at)\n"
    "         VALUES (?, ?, ?, ?, ?, ?)";
// The queue is a single row with the fixed id 1. This is a plain INSERT, so the old row must have
// been deleted first.
constexpr std::string_view kSnapshotQueue =
    "INSERT INTO remote_queue (id, current_remote_id, position_ms, changed_by, updated_at)\n"
    "         VALUES (1, ?, ?, ?, ?)";
constexpr std::string_view kSnapshotShare =
    "INSERT INTO remote_share (remote_id, description, expires_at, visit_count, url, created_at)\n"
    "         VALUES (?, ?, ?, ?, ?, ?)";
// Changes the existing binding row and creates none.
constexpr std::string_view kRecordSnapshotCursor =
    "UPDATE remote_binding SET cursor = ?, bootstrapped_at = ?, updated_at = ?\n"
    "         WHERE id = 1 AND flavour = 'larkspin'";

using projection::run_statement;

tl::expected<void, AppError> write_playlists(db::SqliteConnection& tx, const std::vector<PlaylistItem>& playlists) {
    for (const auto& playlist : playlists) {
        // The deletes spare local identifiers, so a server row stored under one could clash with a
        // placeholder and would outlast the next snapshot.
        if (is_local_namespace_id(playlist.id)) {
            log::warn(kSnapshotLogTarget, "snapshot playlist skipped: its identifier is in the local namespace");
            continue;
        }
        if (auto done = run_statement(tx, kSnapshotPlaylist, playlist.id, playlist.name, playlist.comment,
                                      playlist.is_public ? 1 : 0, playlist.created_at, playlist.updated_at);
            !done)
            return done;
        // Positions restart at 0 for each playlist and follow the snapshot's order. A song listed
        // twice keeps both entries: a, b, a is stored as 0 a, 1 b, 2 a.
        std::int64_t position = 0;
        for (const auto& song : playlist.songs) {
            if (auto done = projection::cache_song(tx, song); !done) return done;
            if (auto done = run_statement(tx, projection::kInsertPlaylistEntry, playlist.id, position++, song.id); !done)
                return done;
        }
    }
    return {};
}

tl::expected<void, AppError> write_marks(db::SqliteConnection& tx, const SyncSnapshot& snapshot) {
    for (const auto& favorite : snapshot.favorites) {
        if (auto done = run_statement(tx, projection::kUpsertFavoriteRow, favorite.entity_type, favorite.entity_id,
                                      favorite.starred_at);
            !done)
            return done;
    }
    for (const auto& rating : snapshot.ratings) {
        // 0 is the wire's "no rating"; a stored row always means one.
        if (rating.rating <= 0) continue;
        // A rating above kHighestRating is stored as kHighestRating, so one oversized value does
        // not fail the whole snapshot.
        if (auto done = run_statement(tx, projection::kUpsertRatingRow, rating.entity_type, rating.entity_id,
                                      std::min(rating.rating, projection::kHighestRating), rating.updated_at);
            !done)
            return done;
    }
    for (const auto& play : snapshot.history) {
        if (auto done = run_statement(tx, projection::kInsertPlayRow, play.track_id, play.played_at, play.submission ? 1 : 0);
            !done)
            return done;
    }
    return {};
}

tl::expected<void, AppError> write_queue(db::SqliteConnection& tx, const std::optional<QueueItem>& queue) {
    // Without a queue in the snapshot the tables stay empty, as the deletes have already run.
    if (!queue) return {};
    // A negative position is stored as 0, so -250 becomes the start of the track.
    if (auto done = run_statement(tx, kSnapshotQueue, queue->current, std::max<std::int64_t>(queue->position_ms, 0),
                                  queue->changed_by, queue->updated_at);
        !done)
        return done;
    std::int64_t position = 0;
    for (const auto& song : queue->songs) {
        if (auto done = projection::cache_song(tx, song); !done) return done;
        if (auto done = run_statement(tx, projection::kInsertQueueEntry, position++, song.id); !done) return done;
    }
    return {};
}

tl::expected<void, AppError> write_shares(db::SqliteConnection& tx, const std::vector<ShareItem>& shares) {
    for (const auto& share : shares) {
        if (is_local_namespace_id(share.id)) {
            log::warn(kSnapshotLogTarget, "snapshot share skipped: its identifier is in the local namespace");
            continue;
        }
        // The link is written exactly as it stands in the item, so seal_share_links() must have
        // run before. A negative visit count becomes 0.
        if (auto done = run_statement(tx, kSnapshotShare, share.id, share.description, share.expires_at,
                                      std::max<std::int64_t>(share.visit_count, 0), share.url, share.created_at);
            !done)
            return done;
        if (auto done = projection::replace_share_tracks(tx, share.id, share.track_ids); !done) return done;
    }
    return {};
}

}  // namespace

tl::expected<void, AppError> projection::replace_with_snapshot(db::SqliteConnection& tx, const SyncSnapshot& snapshot) {
    // All deletes come before the inserts, so rows from the previous snapshot cannot collide with
    // new ones of the same identifier. Readers are spared the half-filled state only because the
    // caller commits once at the end.
    for (const auto sql : kDropServerOwned) {
        if (auto done = run_statement(tx, sql, kLocalPattern); !done) return done;
    }
    for (const auto sql : kDropUserData) {
        if (auto done = run_statement(tx, sql); !done) return done;
    }
    if (auto done = write_playlists(tx, snapshot.playlists); !done) return done;
    if (auto done = write_marks(tx, snapshot); !done) return done;
    if (auto done = write_queue(tx, snapshot.queue); !done) return done;
    return write_shares(tx, snapshot.shares);
}

tl::expected<void, AppError> projection::seal_share_links(credential_store::ValueSeal& seal,
                                                          std::vector<ShareItem>& shares) {
    // Call it once per list, since a second pass would seal the sealed text again. After a failure
    // the earlier shares are already sealed and the rest are not, so the list should be dropped,
    // as apply_snapshot() does.
    for (auto& share : shares) {
        if (!share.url) continue;
        auto sealed = seal.seal(*share.url);
        if (!sealed) return tl::unexpected(AppError::other("could not protect a share link: " + sealed.error().message));
        share.url = std::move(*sealed);
    }
    return {};
}

tl::expected<std::int64_t, AppError> sync::apply_snapshot(const RemoteAccess& access, std::int64_t profile_id,
                                                          const RemoteClient& client) {
    // The fetch and the sealing finish before the write lock is taken, so no transaction waits on
    // the network and a failure in either leaves the stored projection as it was.
    auto snapshot = client.fetch_json<SyncSnapshot>(client.request("GET", kSnapshotPath));
    if (!snapshot) return tl::unexpected(AppError::other("could not fetch the snapshot: " + snapshot.error().text()));
    if (!access.seal) return tl::unexpected(AppError::other("companion-server client not set up"));
    if (auto sealed = projection::seal_share_links(*access.seal, snapshot->shares); !sealed)
        return tl::unexpected(sealed.error());
    {
        // The enclosing block ends the transaction and releases the pool before acknowledge() is
        // called.
        auto repo = access.state->profile_pool_for(profile_id);
        if (!repo) return tl::unexpected(repo.error());
        auto tx = state::profile_setting_write_lock(*repo->first);
        if (!tx) return tl::unexpected(tx.error());
        if (auto done = projection::replace_with_snapshot(**tx, *snapshot); !done) return tl::unexpected(done.error());
        const std::int64_t now = clock::now_ms();
        // Written in the same transaction as the rows, so a crash cannot pair the new cursor with
        // old data. One clock reading serves both the bootstrap and the update time.
        if (auto done = run_statement(**tx, kRecordSnapshotCursor, snapshot->cursor, now, now); !done)
            return tl::unexpected(done.error());
        if (auto committed = tx->commit(); !committed) return tl::unexpected(AppError(committed.error()));
    }
    // Comes after the commit, so the server is never told of a cursor the profile has not stored.
    // The outcome is not examined here, and the cursor is returned either way.
    acknowledge(access, client, profile_id, snapshot->cursor);
    return snapshot->cursor;
}

}  // namespace larkspin::remote
