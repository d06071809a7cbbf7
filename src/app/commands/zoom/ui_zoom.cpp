// The set_ui_zoom and get_ui_zoom commands.
#include <memory>
#include <optional>
#include <string>

#include "app/commands/zoom/zoom_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/preferences/app_settings.hpp"
#include "app/preferences/interface_prefs.hpp"
#include "app/state/app_state.hpp"
#include "core/db/collation.hpp"
#include "core/logging/log.hpp"

namespace larkspin::commands {

namespace {

using preferences::PreferencesState;
using preferences::SettingType;

// Stores the level only; no window's zoom changes here.
tl::expected<void, AppError> set_ui_zoom(std::shared_ptr<AppState> state, double zoom) {
    // The raw number goes through zoom_level before it becomes text, so what is stored is the
    // level and not necessarily the number received. It is kept as a String setting, which is why
    // reading it back needs parsing.
    return preferences::upsert_app_setting(state->app_pool(), preferences::kZoomKey,
                                           preferences::zoom_text(preferences::zoom_level(zoom)), SettingType::String);
}
tl::expected<double, AppError> get_ui_zoom(std::shared_ptr<AppState> state) {
    auto stored = preferences::read_app_setting(state->app_pool(), preferences::kZoomKey);
    // A failed read is reported as an error and is not disguised as a default zoom.
    if (!stored) return tl::unexpected(std::move(stored.error()));
    // Two layers are unwrapped: the outer one is the read's success, the inner one whether a value
    // exists. With none, zoom_from_stored gets nullopt and picks the result. The view points into
    // `stored`, which outlives the call.
    return preferences::zoom_from_stored(*stored ? std::optional<std::string_view>(**stored) : std::nullopt);
}

}  // namespace

void register_ui_zoom_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_blocking_command("set_ui_zoom", set_ui_zoom, inject<AppState>("state"), arg<double>("zoom")));
    table.add(async_blocking_command("get_ui_zoom", get_ui_zoom, inject<AppState>("state")));
}

}  // namespace larkspin::commands
