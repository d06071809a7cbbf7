// The interface's what's-new marker: the last version whose notes were shown.
#include <memory>
#include <optional>
#include <string>

#include "app/commands/marker/marker_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/preferences/app_settings.hpp"
#include "app/preferences/autostart.hpp"
#include "app/preferences/interface_prefs.hpp"
#include "app/state/app_state.hpp"
#include "core/db/collation.hpp"

namespace larkspin::commands {

namespace {

using preferences::PreferencesState;
using preferences::SettingType;

tl::expected<void, AppError> set_whats_new_marker(std::shared_ptr<AppState> state, std::string version) {
    return preferences::upsert_app_setting(state->app_pool(), preferences::kWhatsNewKey, version, SettingType::String);
}

tl::expected<std::optional<std::string>, AppError> get_whats_new_marker(std::shared_ptr<AppState> state) {
    return preferences::read_app_setting(state->app_pool(), preferences::kWhatsNewKey);
}









}  // namespace

void register_whats_new_marker_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Statements on "app.db" and file-system work on the autostart entry block:
    // blocking pool. The two reads of in-memory flags run on the runtime.
    table.add(async_blocking_command("set_whats_new_marker", set_whats_new_marker, inject<AppState>("state"),
                                     arg<std::string>("version")));
    table.add(async_blocking_command("get_whats_new_marker", get_whats_new_marker, inject<AppState>("state")));
}

}  // namespace larkspin::commands
