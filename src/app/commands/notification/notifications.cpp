// Reading and switching the notification that announces each track.
#include <memory>

#include "app/commands/notification/notification_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/notifications/track_change.hpp"
#include "app/preferences/app_settings.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {
namespace {

// Both handlers work through the app-wide pool rather than a profile's pool. The getter returns a
// bare bool, so its caller has no error to handle, while the setter passes a failed write back as
// an AppError.
bool get_notifications_track_change(std::shared_ptr<AppState> state) {
    return notifications::track_change_enabled(state->app_pool());
}

tl::expected<void, AppError> set_notifications_track_change(std::shared_ptr<AppState> state, bool enabled) {
    // The switch is stored as text with its type beside it: enabled = true writes "true" under the
    // key that the notifications module defines.
    return preferences::upsert_app_setting(state->app_pool(), notifications::kTrackChangeKey,
                                           enabled ? "true" : "false", preferences::SettingType::Bool);
}

}  // namespace

void register_notification_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Both statements block on SQLite: run on the blocking pool.
    table.add(async_blocking_command("get_notifications_track_change", get_notifications_track_change,
                                     inject<AppState>("state")));
    // The descriptors follow the handler's parameter order: state first, then the caller's flag.
    table.add(async_blocking_command("set_notifications_track_change", set_notifications_track_change,
                                     inject<AppState>("state"), arg<bool>("enabled")));
}

}  // namespace larkspin::commands
