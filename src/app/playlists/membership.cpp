/*
 * Adds, removes and moves the tracks of a playlist. Each public function takes the active
 * profile's lease, makes its change through in_write_transaction, and remakes the automatic cover
 * after the commit. The adding functions first refuse a smart playlist, inside the same
 * transaction as the insert. The calls that add several tracks share append, and a folder, album
 * or artist is first turned into a list of track ids.
 */
#include "app/playlists/membership.hpp"

#include <optional>
#include <string>
#include <utility>

#include "app/playlists/playlist_cover.hpp"
#include "app/state/app_state.hpp"
#include "app/state/profile_slot.hpp"
#include "core/base/clock.hpp"
#include "core/repository/playlists.hpp"
#include "core/repository/tracks.hpp"

namespace larkspin::playlists {

namespace {

AppError smart_playlist_refusal() {
    return AppError::other("tracks cannot be added to a smart playlist: it is rebuilt from its rules");
}

// A missing playlist passes: the insert that follows fails on its foreign key.
tl::expected<void, AppError> ensure_not_smart(db::SqliteConnection& tx, std::int64_t playlist_id) {
    // There are three outcomes: an error, no such playlist, or the flag. The check runs in the
    // caller's write transaction, so the answer still holds when the tracks are inserted.
    auto smart = playlist_repo::is_smart(tx, playlist_id);
    if (!smart) return tl::unexpected(AppError(std::move(smart.error())));
    if (*smart && **smart) return tl::unexpected(smart_playlist_refusal());
    return {};
}

// The names are matched exactly, case included: "album" is known, while "Album" gives none and is
// refused by add_source_to_playlist.
std::optional<TrackSource> source_kind(std::string_view source_type) {
    if (source_type == "folder") return TrackSource::Folder;
    if (source_type == "album") return TrackSource::Album;
    if (source_type == "artist") return TrackSource::Artist;
    return std::nullopt;
}

// Runs `change` on a write transaction of the active profile and commits; the
// lease on the profile is held until the caller returns.
template <class Change>
auto in_write_transaction(db::Pool& pool, Change&& change) -> decltype(change(std::declval<db::SqliteConnection&>())) {
    // Lock and commit failures are returned through the result type of change, so change has to
    // return a tl::expected whose error is an AppError.
    auto tx = state::profile_setting_write_lock(pool);
    if (!tx) return tl::unexpected(std::move(tx.error()));
    auto result = change(**tx);
    // A refusal or failure from change leaves before the commit, so nothing it wrote is committed.
    if (!result) return result;
    if (auto done = tx->commit(); !done) return tl::unexpected(AppError(std::move(done.error())));
    return result;
}

// The smart check and the inserts run under one lock and one commit, so the batch goes in whole or
// not at all, with the same time stamp throughout.
tl::expected<std::uint32_t, AppError> append(db::Pool& pool, std::int64_t playlist_id,
                                             const std::vector<std::int64_t>& track_ids) {
    const std::int64_t now = clock::now_ms();
    return in_write_transaction(pool, [&](db::SqliteConnection& tx) -> tl::expected<std::uint32_t, AppError> {
        if (auto guard = ensure_not_smart(tx, playlist_id); !guard) return tl::unexpected(std::move(guard.error()));
        auto added = playlist_repo::append_tracks(tx, playlist_id, track_ids, now);
        if (!added) return tl::unexpected(AppError(std::move(added.error())));
        return *added;
    });
}

}  // namespace

tl::expected<void, AppError> add_track_to_playlist(const AppState& state, std::int64_t playlist_id,
                                                   std::int64_t track_id) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    // These names refer into active, which keeps the lease alive until the function returns; the
    // cover still needs the pool after the transaction has ended.
    auto& [leased, profile_id] = *active;
    const std::int64_t now = clock::now_ms();
    auto added = in_write_transaction(*leased, [&](db::SqliteConnection& tx) -> tl::expected<void, AppError> {
        if (auto guard = ensure_not_smart(tx, playlist_id); !guard) return guard;
        if (auto done = playlist_repo::add_track(tx, playlist_id, track_id, now); !done)
            return tl::unexpected(AppError(std::move(done.error())));
        return {};
    });
    if (!added) return added;
    // Reached only after the commit, and its outcome does not change the answer: the playlist
    // change stands either way.
    regenerate_auto_cover(*leased, cover_folders(state, profile_id), playlist_id);
    return {};
}

tl::expected<std::uint32_t, AppError> add_tracks_to_playlist(const AppState& state, std::int64_t playlist_id,
                                                             const std::vector<std::int64_t>& track_ids) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    auto added = append(*leased, playlist_id, track_ids);
    // Tests success and not the count, so a call that added 0 tracks still remakes the cover.
    if (added) regenerate_auto_cover(*leased, cover_folders(state, profile_id), playlist_id);
    return added;
}

tl::expected<std::uint32_t, AppError> add_source_to_playlist(const AppState& state, std::int64_t playlist_id,
                                                             std::string_view source_type, std::int64_t source_id) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    // Settled before the tracks are looked up. The error text below lists the accepted names by
    // hand, so a kind added to source_kind has to be added there too.
    const auto kind = source_kind(source_type);
    if (!kind) {
        return tl::unexpected(AppError::other("unknown source_type '" + std::string(source_type) +
                                              "', expected folder/album/artist"));
    }
    // Read before the lock is taken: tracks scanned in or out meanwhile are not seen.
    auto ids = TrackRepository(*leased).source_track_ids(*kind, source_id);
    if (!ids) return tl::unexpected(AppError(std::move(ids.error())));
    // An empty id list takes the same path, so a smart playlist is refused even when the source
    // holds nothing to add.
    auto added = append(*leased, playlist_id, *ids);
    if (added) regenerate_auto_cover(*leased, cover_folders(state, profile_id), playlist_id);
    return added;
}

tl::expected<void, AppError> remove_track_from_playlist(const AppState& state, std::int64_t playlist_id,
                                                        std::int64_t track_id) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    const std::int64_t now = clock::now_ms();
    auto removed = in_write_transaction(*leased, [&](db::SqliteConnection& tx) -> tl::expected<bool, AppError> {
        auto done = playlist_repo::remove_track(tx, playlist_id, track_id, now);
        if (!done) return tl::unexpected(AppError(std::move(done.error())));
        return *done;
    });
    if (!removed) return tl::unexpected(std::move(removed.error()));
    // A false from remove_track is still a success for the caller; it just leaves the cover as it
    // is.
    if (*removed) regenerate_auto_cover(*leased, cover_folders(state, profile_id), playlist_id);
    return {};
}

tl::expected<void, AppError> reorder_playlist_track(const AppState& state, std::int64_t playlist_id,
                                                    std::int64_t track_id, std::int64_t new_position) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    const std::int64_t now = clock::now_ms();
    auto moved = in_write_transaction(*leased, [&](db::SqliteConnection& tx) -> tl::expected<std::int64_t, AppError> {
        auto done = playlist_repo::move_track(tx, playlist_id, track_id, new_position, now);
        if (!done) return tl::unexpected(AppError(std::move(done.error())));
        // An empty result becomes an error here, inside the transaction, so a track the playlist
        // does not hold ends the call without a commit.
        if (!*done) {
            return tl::unexpected(AppError::other("track " + std::to_string(track_id) + " not in playlist " +
                                                  std::to_string(playlist_id)));
        }
        return **done;
    });
    // The position that move_track gives back is not passed on; the caller learns only of success
    // or failure.
    if (!moved) return tl::unexpected(std::move(moved.error()));
    // Also when the track stayed where it was.
    regenerate_auto_cover(*leased, cover_folders(state, profile_id), playlist_id);
    return {};
}

}  // namespace larkspin::playlists
