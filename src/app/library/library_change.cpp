/*
 * Finds the change hooks in the application's managed state and, when a refresh function is set,
 * runs it before returning.
 */
#include "app/library/library_change.hpp"

#include "app/scan/folder.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::library {

void refresh_smart_playlists(db::Pool& pool, const framework::AppHandle* app) {
    if (app == nullptr || !app->state) return;
    const auto hooks = app->state->try_get<scan::folder::LibraryChangeHooks>();
    if (hooks && hooks->refresh_now) hooks->refresh_now(pool, app);
}

}  // namespace larkspin::library
