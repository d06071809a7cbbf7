#pragma once
// The notification that announces each starting track, when the user has asked
// for it (application setting "notifications.track_change").
#include <optional>
#include <string>
#include <string_view>

#include "app/preferences/setting_table.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::db {
class Pool;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::notifications {

inline constexpr const char* kTrackChangeKey = preferences::setting::notifications_track_change.key.data();
inline constexpr std::string_view kLogTarget = "larkspin::notifications";

// On only for a stored "1" or "true"; no row or a failed read is off. Blocking;
// never fails.
bool track_change_enabled(db::Pool& app_pool);

// Shows the track when the setting is on: title as the summary, the artist as the
// body when there is a non-empty one; each start shows a notification of its
// own, with the service's defaults. A refusal is logged ("notifications: toast
// failed"), never retried. Blocking; `bus_address` as the desktop notification
// takes it (empty: the session bus).
void notify_track_change(const AppState& state, const std::string& title, const std::optional<std::string>& artist,
                         const std::string& bus_address = {});

// The task of a track start: runs notify_track_change on the blocking pool and
// returns at once. Nothing happens when the application has no state or runtime.
void show_track_change(const framework::AppHandle& app, std::string title, std::optional<std::string> artist);

}  // namespace larkspin::notifications
