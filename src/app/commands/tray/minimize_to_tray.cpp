// The set_minimize_to_tray and get_minimize_to_tray commands.
#include <memory>
#include <optional>
#include <string>

#include "app/commands/tray/tray_commands.hpp"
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

// The flag changes first: the running program follows the new choice even when
// storing it fails; the next start follows what is stored.
tl::expected<void, AppError> set_minimize_to_tray(std::shared_ptr<AppState> state,
                                                  std::shared_ptr<PreferencesState> prefs, bool enabled) {
    prefs->minimize_to_tray.store(enabled);
    return preferences::upsert_app_setting(state->app_pool(), preferences::kMinimizeToTrayKey, enabled ? "true" : "false",
                                           SettingType::Bool);
}
bool get_minimize_to_tray(std::shared_ptr<AppState>, std::shared_ptr<PreferencesState> prefs) {
    return prefs->minimize_to_tray.load();
}

}  // namespace

void register_minimize_to_tray_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_blocking_command("set_minimize_to_tray", set_minimize_to_tray, inject<AppState>("state"),
                                     inject<PreferencesState>("prefs"), arg<bool>("enabled")));
    table.add(async_command("get_minimize_to_tray", get_minimize_to_tray, inject<AppState>("state"),
                            inject<PreferencesState>("prefs")));
}

}  // namespace larkspin::commands
