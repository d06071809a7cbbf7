/*
 * Creates the shared folder watcher, publishes it as managed state and fills it from the active
 * profile's database in the background. Registration comes before the restore is queued, so code
 * that looks the watcher up may find it before its folders are loaded.
 */
#include "app/startup/watcher_restore.hpp"

#include <utility>

#include "app/enrichment/pass_task.hpp"
#include "app/state/app_state.hpp"
#include "app/watcher/app_rescan.hpp"
#include "app/watcher/folder_watcher.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/runtime/runtime.hpp"

namespace larkspin::startup {

namespace {

constexpr std::string_view kWatcherRestoreLogTarget = "larkspin_lib::startup::setup";

// Without an active profile there is nothing to watch yet; the next profile
// switch watches that profile's folders.
void restore_watchers(const AppState& state, watcher::FolderWatcher& folder_watcher) {
    auto leased = state.profile_pool();
    if (!leased) return;
    if (auto restored = folder_watcher.load_watched_folders(**leased); !restored) {
        log::warn(kWatcherRestoreLogTarget, "watcher boot restore failed", {{"err", restored.error().to_string()}});
    }
}

}  // namespace

void start_folder_watcher(const std::shared_ptr<framework::AppHandle>& app, const std::shared_ptr<AppState>& state) {
    // Weak pointers go in because the application's managed state holds the watcher: strong ones
    // kept inside it would close a reference cycle.
    auto folder_watcher = std::make_shared<watcher::FolderWatcher>(
        watcher::app_watcher_options(std::weak_ptr<const AppState>(state), std::weak_ptr<const framework::AppHandle>(app),
                                     enrichment::engine::spawn_pass));
    app->state->manage(folder_watcher);
    // The task holds strong references, so both objects outlive the restore.
    app->runtime->spawn_blocking([state, folder_watcher = std::move(folder_watcher)] {
        restore_watchers(*state, *folder_watcher);
    });
}

}  // namespace larkspin::startup
