/*
 * Shows a desktop notification for a starting track if the user's setting allows it.
 * show_track_change only queues the work; the setting is read and the notification sent inside the
 * task, so the thread that starts the track waits for neither.
 */
#include "app/notifications/track_change.hpp"

#include "app/preferences/app_settings.hpp"
#include "app/preferences/setting_read.hpp"
#include "app/state/app_state.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/notifications/desktop_notification.hpp"
#include "platform/runtime/runtime.hpp"

namespace larkspin::notifications {

bool track_change_enabled(db::Pool& app_pool) {
    // A failed read is off, like a missing row.
    return preferences::read_switch(app_pool, preferences::setting::notifications_track_change);
}

void notify_track_change(const AppState& state, const std::string& title, const std::optional<std::string>& artist,
                         const std::string& bus_address) {
    // Asked again at every track start, so no restart is needed for a changed setting to count.
    if (!track_change_enabled(state.app_pool())) return;
    DesktopNotification notification{title, std::nullopt};
    if (artist && !artist->empty()) notification.body = *artist;
    if (auto shown = show(notification, bus_address); !shown)
        log::warn(kLogTarget, "notifications: toast failed", {{"err", shown.error()}});
}

void show_track_change(const framework::AppHandle& app, std::string title, std::optional<std::string> artist) {
    const auto state = app.state ? app.state->try_get<AppState>() : nullptr;
    if (!state || !app.runtime) return;
    // The strings are moved into the task, which may run after the caller has returned.
    app.runtime->spawn_blocking([state, title = std::move(title), artist = std::move(artist)] {
        notify_track_change(*state, title, artist);
    });
}

}  // namespace larkspin::notifications
