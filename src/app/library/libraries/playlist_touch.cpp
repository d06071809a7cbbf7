/*
 * Stamps the playlists that are about to lose tracks and later tells the application about them.
 * The work is split around the caller's commit: the ids found and stamped inside the transaction
 * are returned, and the caller passes them on for announcing once the deletion is stored. A failed
 * stamp is reported to the caller; announcing reports nothing back.
 */
#include "app/library/libraries/playlist_touch.hpp"

#include <fmt/format.h>

#include <string>

#include "core/base/clock.hpp"
#include "core/db/single_value.hpp"
#include "core/db/sqlite.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::library {

namespace {

constexpr std::string_view kTouchPlaylist = "UPDATE playlist SET updated_at = ? WHERE id = ?";

tl::expected<std::vector<std::int64_t>, DatabaseError> playlists_holding_deleted_tracks(db::SqliteConnection& tx,
                                                                                        std::string_view statement,
                                                                                        std::int64_t id) {
    return db::int64_column(tx, statement, id);
}

}  // namespace

tl::expected<std::vector<std::int64_t>, AppError> touch_playlists_of_deleted_tracks(db::SqliteConnection& tx,
                                                                                    std::string_view statement,
                                                                                    std::int64_t id) {
    auto ids = playlists_holding_deleted_tracks(tx, statement, id);
    if (!ids)
        return tl::unexpected(AppError::other("list playlists holding the deleted tracks: " + ids.error().message));
    // Read once, so all playlists of one removal share the same time.
    const std::int64_t now = clock::now_ms();
    for (const auto playlist : *ids) {
        // The first failure ends the loop. Stamps already made belong to the caller's transaction,
        // which must not be committed after this error.
        if (auto done = tx.execute(kTouchPlaylist, now, playlist); !done)
            return tl::unexpected(
                AppError::other(fmt::format("touch playlist {}: {}", playlist, done.error().message)));
    }
    return std::move(*ids);
}

void announce_playlists_changed(const framework::AppHandle* app, db::Pool& pool,
                                const std::vector<std::int64_t>& playlist_ids) {
    if (app == nullptr || playlist_ids.empty()) return;
    // Without managed state, a hook or a function in it, only the cover rebuild is skipped; the
    // events below still go out.
    const auto hook = app->state ? app->state->try_get<PlaylistCoverHook>() : nullptr;
    if (hook && hook->refresh_covers) hook->refresh_covers(*app, pool, playlist_ids);
    for (const auto id : playlist_ids) app->emit(kPlaylistChangedEvent, std::to_string(id));
}

}  // namespace larkspin::library
