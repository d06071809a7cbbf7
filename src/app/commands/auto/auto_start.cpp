// The set_auto_start and get_auto_start commands.
#include <memory>
#include <optional>
#include <string>

#include "app/commands/auto/auto_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/preferences/app_settings.hpp"
#include "app/preferences/autostart.hpp"
#include "app/preferences/interface_prefs.hpp"
#include "core/db/collation.hpp"
#include "core/logging/log.hpp"

namespace larkspin::commands {

namespace {

// Turns the login start of the program on or off and reports its state. Both handlers look up the
// user's entry first and then act on it; the setter returns failures to the caller, while the
// getter logs them at debug level under this target.
constexpr std::string_view kAutoStartLogTarget = "larkspin::preferences";

using preferences::PreferencesState;
using preferences::SettingType;

tl::expected<void, AppError> set_auto_start(std::shared_ptr<framework::AppHandle>, bool enabled) {
    auto entry = autostart::user_entry();
    if (!entry) return tl::unexpected(AppError::other("autostart: " + entry.error()));
    // Both branches yield the same result type, so one check below covers enabling and disabling.
    auto done = enabled ? autostart::enable(*entry) : autostart::disable(*entry);
    // The prefix names the failing area: an error "denied" reaches the caller as "autostart:
    // denied".
    if (!done) return tl::unexpected(AppError::other("autostart: " + done.error()));
    return {};
}
// A failed query reads as "not enabled"; the interface gets no error.
bool get_auto_start(std::shared_ptr<framework::AppHandle>) {
    auto entry = autostart::user_entry();
    if (!entry) {
        log::debug(kAutoStartLogTarget, "autostart state unknown", {{"error", entry.error()}});
        return false;
    }
    auto enabled = autostart::is_enabled(*entry);
    // Tests whether the query failed, not whether autostart is on. A successful answer of false
    // passes this check and is returned below without a log line.
    if (!enabled) {
        log::debug(kAutoStartLogTarget, "autostart state unknown", {{"error", enabled.error()}});
        return false;
    }
    return *enabled;
}

}  // namespace

void register_auto_start_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_blocking_command("set_auto_start", set_auto_start, app_param, arg<bool>("enabled")));
    table.add(async_blocking_command("get_auto_start", get_auto_start, app_param));
}

}  // namespace larkspin::commands
