/*
 * Runs the playlist operations against the active profile's database. The writing functions take a
 * write lock on the leased pool, call the repository and commit; create and update validate their
 * input first, so bad input never waits for the lock. Every exit before the commit reports an
 * error, and success is returned only after it. The reading functions skip the lock, and those
 * that return records fill in the cover path from the disk afterwards.
 */
#include "app/playlists/playlist_store.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "app/playlists/playlist_errors.hpp"
#include "app/state/app_state.hpp"
#include "app/state/profile_slot.hpp"
#include "core/artwork/existing_path.hpp"
#include "core/base/clock.hpp"
#include "core/logging/log.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::playlists {

namespace {

constexpr std::string_view kPlaylistStoreLogTarget = "larkspin::playlists";

AppError empty_name() { return AppError::other("playlist name cannot be empty"); }

// The comparison is exact: "Manual" or an empty string is refused.
bool is_color_mode(std::string_view mode) { return mode == "auto" || mode == "manual"; }

AppError bad_color_mode() { return AppError::other("invalid playlist color mode"); }

// Keeps absent and empty apart: no text gives no view, while "" gives a view of length zero. The
// view points into the caller's string, which must outlive its use.
std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return std::string_view(*text);
}

// The cover path is answered only while its file is there; the hash is answered
// either way.
void resolve_cover_path(PlaylistRecord& playlist, const std::filesystem::path& metadata_artwork) {
    // Reset first, so a record without a hash ends with no path, whatever it held before.
    playlist.cover_path.reset();
    if (playlist.cover_hash) playlist.cover_path = artwork::existing_jpg_path(metadata_artwork, *playlist.cover_hash);
}

}  // namespace

tl::expected<PlaylistRecord, AppError> create_playlist(const AppState& state, const CreatePlaylistInput& input) {
    // Trimmed before the emptiness test, so "  Road trip " is stored as "Road trip" and a name of
    // only white space is refused.
    const std::string name(text::trim_white_space(input.name));
    if (name.empty()) return tl::unexpected(empty_name());
    // Defaults replace absent values only. An empty color_id stays empty, and an empty color_mode
    // fails the check below.
    const std::string color_id = input.color_id.value_or("violet");
    const std::string color_mode = input.color_mode.value_or("auto");
    const std::string icon_id = input.icon_id.value_or("music");
    if (!is_color_mode(color_mode)) return tl::unexpected(bad_color_mode());
    // One reading serves the stored row and both timestamps of the returned record, so they agree.
    const std::int64_t now = clock::now_ms();

    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto tx = state::profile_setting_write_lock(**leased);
    if (!tx) return tl::unexpected(std::move(tx.error()));
    auto id = playlist_repo::create(
        **tx, playlist_repo::NewPlaylist{name, view_of(input.description), color_id, color_mode, icon_id, now});
    if (!id) return tl::unexpected(AppError(std::move(id.error())));
    if (auto done = tx->commit(); !done) return tl::unexpected(AppError(std::move(done.error())));

    // The answer is assembled from the values just written instead of being read back. A default
    // that playlist_repo::create gives a new row has to be mirrored here, as with cover_is_auto.
    // The hash and path are not set, since no cover has been made yet.
    PlaylistRecord playlist;
    playlist.id = *id;
    playlist.name = name;
    playlist.description = input.description;
    playlist.color_id = color_id;
    playlist.color_mode = color_mode;
    playlist.icon_id = icon_id;
    playlist.cover_is_auto = 1;
    playlist.created_at = now;
    playlist.updated_at = now;
    return playlist;
}

tl::expected<void, AppError> update_playlist(const AppState& state, std::int64_t playlist_id,
                                             const UpdatePlaylistInput& input) {
    // Stays empty when the input has no name, which is different from a name that trims to
    // nothing: the first is passed on as no change, the second is refused. It lives to the end of
    // the function because the changes hold a view into it.
    std::optional<std::string> name;
    if (input.name) name = std::string(text::trim_white_space(*input.name));
    // The colour mode is checked before the name, so an input with both faults
    // reports the colour mode.
    if (input.color_mode && !is_color_mode(*input.color_mode)) return tl::unexpected(bad_color_mode());
    if (name && name->empty()) return tl::unexpected(empty_name());

    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto tx = state::profile_setting_write_lock(**leased);
    if (!tx) return tl::unexpected(std::move(tx.error()));
    // Taken once the lock is held, so the time spent waiting for it does not make updated_at older
    // than the write.
    const std::int64_t now = clock::now_ms();
    auto changed = playlist_repo::update(**tx, playlist_id,
                                         playlist_repo::PlaylistChanges{view_of(name), view_of(input.description),
                                                                        view_of(input.color_id),
                                                                        view_of(input.color_mode), view_of(input.icon_id)},
                                         now);
    if (!changed) return tl::unexpected(AppError(std::move(changed.error())));
    // No changed row is taken to mean that the id is unknown; this returns before the commit.
    if (*changed == 0) return tl::unexpected(playlist_not_found(playlist_id));
    if (auto done = tx->commit(); !done) return tl::unexpected(AppError(std::move(done.error())));
    return {};
}

tl::expected<void, AppError> delete_playlist(const AppState& state, std::int64_t playlist_id) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto tx = state::profile_setting_write_lock(**leased);
    if (!tx) return tl::unexpected(std::move(tx.error()));
    auto deleted = playlist_repo::remove(**tx, playlist_id);
    if (!deleted) return tl::unexpected(AppError(std::move(deleted.error())));
    // Deleting the same playlist twice therefore succeeds once and then reports that it was not
    // found.
    if (*deleted == 0) return tl::unexpected(playlist_not_found(playlist_id));
    if (auto done = tx->commit(); !done) return tl::unexpected(AppError(std::move(done.error())));
    log::info(kPlaylistStoreLogTarget, "playlist deleted", {{"playlist_id", playlist_id}});
    return {};
}

tl::expected<PlaylistRecord, AppError> get_playlist(const AppState& state, std::int64_t playlist_id) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto found = PlaylistRepository(**leased).get(playlist_id);
    if (!found) return tl::unexpected(AppError(std::move(found.error())));
    // A failed query was handled above; an empty result here means there is no such playlist.
    if (!*found) return tl::unexpected(playlist_not_found(playlist_id));
    resolve_cover_path(**found, state.paths().metadata_artwork_dir());
    return std::move(**found);
}

tl::expected<std::vector<PlaylistRecord>, AppError> list_playlists(const AppState& state) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto rows = PlaylistRepository(**leased).list();
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    // Each playlist with a hash has its file looked up anew, so a cover removed from the disk
    // loses its path in the next listing while the hash stays.
    for (auto& playlist : *rows) resolve_cover_path(playlist, state.paths().metadata_artwork_dir());
    return std::move(*rows);
}

// Passes the repository's ids on unchanged and does not itself check that the track exists.
tl::expected<std::vector<std::int64_t>, AppError> list_playlists_containing_track(const AppState& state,
                                                                                 std::int64_t track_id) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto ids = PlaylistRepository(**leased).containing_track(track_id);
    if (!ids) return tl::unexpected(AppError(std::move(ids.error())));
    return std::move(*ids);
}

}  // namespace larkspin::playlists
