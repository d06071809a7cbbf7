#include "app/library/libraries/remove.hpp"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "app/library/libraries/playlist_touch.hpp"
#include "app/library/libraries/sync_stub.hpp"
#include "app/library/library_change.hpp"
#include "app/state/app_state.hpp"
#include "app/watcher/folder_watcher.hpp"
#include "core/db/reference_actions.hpp"
#include "core/db/stop_interrupt.hpp"
#include "core/db/unenforced_write.hpp"
#include "core/db/write_lock.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::library {

namespace {

constexpr std::string_view kRemoveLogTarget = "larkspin::library::remove";
constexpr std::string_view kFolderTracks = "SELECT library_id, file_path FROM track WHERE folder_id = ?";
constexpr std::string_view kDeleteFolderTracks = "DELETE FROM track WHERE folder_id = ?";
constexpr std::string_view kDeleteFolder = "DELETE FROM library_folder WHERE id = ?";
constexpr std::string_view kDeleteLibrary = "DELETE FROM library WHERE id = ?";

AppError remove_folder_step_error(std::string_view step, std::int64_t folder_id, const DatabaseError& error) {
    return AppError::other(fmt::format("{} {}: {}", step, folder_id, error.message));
}

// Reads the removed tracks as a synchronising build would report them; here the
// list only proves the folder's tracks can be read before they go.
tl::expected<void, DatabaseError> remove_read_folder_tracks(db::SqliteConnection& tx, std::int64_t folder_id) {
    auto stmt = tx.bound(kFolderTracks, folder_id);
    if (!stmt) return tl::unexpected(stmt.error());
    for (;;) {
        auto more = (*stmt)->step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) return {};
    }
}

}  // namespace

tl::expected<void, AppError> remove_folder(std::int64_t folder_id, const framework::AppHandle* app,
                                           watcher::FolderWatcher& watcher, db::Pool& pool) {
    watcher.unwatch_folder(folder_id);
    auto tx = write_lock::begin_write(pool, "profile_setting");
    if (!tx) return tl::unexpected(AppError(std::move(tx.error())));
    auto touched = [&]() -> tl::expected<std::vector<std::int64_t>, AppError> {
        // The exit does not wait for the removal of a large folder: its
        // statements give up, the transaction rolls back and the folder stays.
        const db::StopInterrupt stop(**tx);
        if (auto read = remove_read_folder_tracks(**tx, folder_id); !read)
            return tl::unexpected(remove_folder_step_error("list tracks in folder", folder_id, read.error()));
        auto ids = touch_playlists_of_deleted_tracks(**tx, kPlaylistsOfFolderTracks, folder_id);
        if (!ids) return tl::unexpected(std::move(ids.error()));
        if (auto done = (*tx)->execute(kDeleteFolderTracks, folder_id); !done)
            return tl::unexpected(remove_folder_step_error("delete tracks in folder", folder_id, done.error()));
        if (auto done = (*tx)->execute(kDeleteFolder, folder_id); !done)
            return tl::unexpected(remove_folder_step_error("delete folder", folder_id, done.error()));
        return ids;
    }();
    if (!touched) return tl::unexpected(std::move(touched.error()));
    if (auto done = tx->commit(); !done) return tl::unexpected(AppError(std::move(done.error())));

    refresh_smart_playlists(pool, app);
    announce_playlists_changed(app, pool, *touched);
    if (app != nullptr) app->emit(kLibraryRescannedEvent, "null");
    return {};
}

// For speed, foreign-key enforcement is off for this one write, and the delete
// actions of the references are applied set by set (db::apply_delete_actions):
// the enforced cascade probed every table that refers to tracks once per track.
// The rows left and every answer are those of the enforced delete. The library
// row goes first, so the sum triggers of its tracks, credits and genres skip
// their recounts (its own delete trigger drops its sums).
tl::expected<void, AppError> delete_library(const AppState& state, const framework::AppHandle* app,
                                            std::int64_t library_id) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto tx = db::UnenforcedWrite::begin(**leased, "profile_setting");
    if (!tx) return tl::unexpected(AppError(std::move(tx.error())));
    auto touched = [&]() -> tl::expected<std::vector<std::int64_t>, AppError> {
        // As for a folder: the exit rolls the removal back rather than wait.
        const db::StopInterrupt stop(**tx);
        auto ids = touch_playlists_of_deleted_tracks(**tx, kPlaylistsOfLibraryTracks, library_id);
        if (!ids) return tl::unexpected(std::move(ids.error()));
        if (auto done = (*tx)->execute(kDeleteLibrary, library_id); !done)
            return tl::unexpected(AppError(std::move(done.error())));
        if ((*tx)->changes() == 0)
            return tl::unexpected(AppError::other(fmt::format("library {} not found in active profile", library_id)));
        if (auto done = db::apply_delete_actions(**tx, "library", library_id); !done)
            return tl::unexpected(AppError(std::move(done.error())));
        return ids;
    }();
    if (!touched) return tl::unexpected(std::move(touched.error()));
    sync_stub::record_change(**tx, {"library", std::to_string(library_id), "delete", std::nullopt, std::nullopt});
    if (auto done = tx->commit(); !done) return tl::unexpected(AppError(std::move(done.error())));
    log::info(kRemoveLogTarget, "library deleted", {{"library_id", library_id}});

    refresh_smart_playlists(**leased, app);
    announce_playlists_changed(app, **leased, *touched);
    return {};
}

}  // namespace larkspin::library
