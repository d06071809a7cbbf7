// The interface's small preferences: what's-new marker, zoom level, automatic
// start, article-insensitive name order and minimize-to-tray.
#include <memory>
#include <optional>
#include <string>

#include "app/commands/groups.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/preferences/app_settings.hpp"
#include "app/preferences/autostart.hpp"
#include "app/preferences/interface_prefs.hpp"
#include "app/state/app_state.hpp"
#include "core/db/collation.hpp"
#include "core/logging/log.hpp"

namespace larkspin::commands {

namespace {

using preferences::PreferencesState;
using preferences::SettingType;

constexpr std::string_view kInterfacePrefsLogTarget = "larkspin::preferences";

std::string_view bool_text(bool on) { return on ? "true" : "false"; }

tl::expected<void, AppError> set_whats_new_marker(std::shared_ptr<AppState> state, std::string version) {
    return preferences::upsert_app_setting(state->app_pool(), preferences::kWhatsNewKey, version, SettingType::String);
}

tl::expected<std::optional<std::string>, AppError> get_whats_new_marker(std::shared_ptr<AppState> state) {
    return preferences::read_app_setting(state->app_pool(), preferences::kWhatsNewKey);
}

// Stores the level only; no window's zoom changes here.
tl::expected<void, AppError> set_ui_zoom(std::shared_ptr<AppState> state, double zoom) {
    return preferences::upsert_app_setting(state->app_pool(), preferences::kZoomKey,
                                           preferences::zoom_text(preferences::zoom_level(zoom)), SettingType::String);
}

tl::expected<double, AppError> get_ui_zoom(std::shared_ptr<AppState> state) {
    auto stored = preferences::read_app_setting(state->app_pool(), preferences::kZoomKey);
    if (!stored) return tl::unexpected(std::move(stored.error()));
    return preferences::zoom_from_stored(*stored ? std::optional<std::string_view>(**stored) : std::nullopt);
}

tl::expected<void, AppError> set_auto_start(std::shared_ptr<framework::AppHandle>, bool enabled) {
    auto entry = autostart::user_entry();
    if (!entry) return tl::unexpected(AppError::other("autostart: " + entry.error()));
    auto done = enabled ? autostart::enable(*entry) : autostart::disable(*entry);
    if (!done) return tl::unexpected(AppError::other("autostart: " + done.error()));
    return {};
}

// A failed query reads as "not enabled"; the interface gets no error.
bool get_auto_start(std::shared_ptr<framework::AppHandle>) {
    auto entry = autostart::user_entry();
    if (!entry) {
        log::debug(kInterfacePrefsLogTarget, "autostart state unknown", {{"error", entry.error()}});
        return false;
    }
    auto enabled = autostart::is_enabled(*entry);
    if (!enabled) {
        log::debug(kInterfacePrefsLogTarget, "autostart state unknown", {{"error", enabled.error()}});
        return false;
    }
    return *enabled;
}

// The switch changes only once the choice is stored, so the order in effect and
// the stored one never disagree.
tl::expected<void, AppError> set_sort_ignore_articles(std::shared_ptr<AppState> state, bool enabled) {
    if (auto stored = preferences::upsert_app_setting(state->app_pool(), preferences::kSortIgnoreArticlesKey,
                                                      bool_text(enabled), SettingType::Bool);
        !stored) {
        return stored;
    }
    collation::set_ignore_articles(enabled);
    return {};
}

bool get_sort_ignore_articles() { return collation::ignore_articles(); }

// The flag changes first: the running program follows the new choice even when
// storing it fails; the next start follows what is stored.
tl::expected<void, AppError> set_minimize_to_tray(std::shared_ptr<AppState> state,
                                                  std::shared_ptr<PreferencesState> prefs, bool enabled) {
    prefs->minimize_to_tray.store(enabled);
    return preferences::upsert_app_setting(state->app_pool(), preferences::kMinimizeToTrayKey, bool_text(enabled),
                                           SettingType::Bool);
}

bool get_minimize_to_tray(std::shared_ptr<AppState>, std::shared_ptr<PreferencesState> prefs) {
    return prefs->minimize_to_tray.load();
}

}  // namespace

void register_interface_pref_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Statements on "app.db" and file-system work on the autostart entry block:
    // blocking pool. The two reads of in-memory flags run on the runtime.
    table.add(async_blocking_command("set_whats_new_marker", set_whats_new_marker, inject<AppState>("state"),
                                     arg<std::string>("version")));
    table.add(async_blocking_command("get_whats_new_marker", get_whats_new_marker, inject<AppState>("state")));
    table.add(async_blocking_command("set_ui_zoom", set_ui_zoom, inject<AppState>("state"), arg<double>("zoom")));
    table.add(async_blocking_command("get_ui_zoom", get_ui_zoom, inject<AppState>("state")));
    table.add(async_blocking_command("set_auto_start", set_auto_start, app_param, arg<bool>("enabled")));
    table.add(async_blocking_command("get_auto_start", get_auto_start, app_param));
    table.add(async_blocking_command("set_sort_ignore_articles", set_sort_ignore_articles, inject<AppState>("state"),
                                     arg<bool>("enabled")));
    table.add(async_command("get_sort_ignore_articles", get_sort_ignore_articles));
    table.add(async_blocking_command("set_minimize_to_tray", set_minimize_to_tray, inject<AppState>("state"),
                                     inject<PreferencesState>("prefs"), arg<bool>("enabled")));
    table.add(async_command("get_minimize_to_tray", get_minimize_to_tray, inject<AppState>("state"),
                            inject<PreferencesState>("prefs")));
}

}  // namespace larkspin::commands
