// Main window placement, window frame choice and frame colours.
#include <memory>
#include <optional>
#include <string>

#include "app/commands/window/window_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/preferences/app_settings.hpp"
#include "app/preferences/frame_colors.hpp"
#include "app/preferences/setting_table.hpp"
#include "app/preferences/window_bounds.hpp"
#include "app/preferences/window_chrome.hpp"
#include "app/state/app_state.hpp"
#include "core/logging/log.hpp"

namespace larkspin::commands {

namespace {

using preferences::BoundsWindow;
using preferences::MiniPlayerBounds;
using preferences::WindowChrome;
using preferences::WindowChromeStatus;

constexpr std::string_view kWindowPrefsLogTarget = "larkspin::preferences";
// Taken from the setting table, so the key written here cannot drift from the one declared there.
constexpr std::string_view kChromeKey = preferences::setting::window_chrome.key;

tl::expected<void, AppError> set_main_window_bounds(std::shared_ptr<AppState> state, MiniPlayerBounds bounds) {
    // The bounds type is shared with the mini player; BoundsWindow::Main is what directs the value
    // to the main window. The load and clear commands below must pass the same selector to reach
    // what was stored here.
    return preferences::store_bounds(state->app_pool(), BoundsWindow::Main, bounds);
}



// An empty optional is a successful answer without bounds, distinct from the error of a failed
// read.
tl::expected<std::optional<MiniPlayerBounds>, AppError> get_main_window_bounds(std::shared_ptr<AppState> state) {
    return preferences::load_bounds(state->app_pool(), BoundsWindow::Main);
}


tl::expected<void, AppError> clear_main_window_bounds(std::shared_ptr<AppState> state) {
    return preferences::clear_bounds(state->app_pool(), BoundsWindow::Main);
}


// Reports the frame in effect, which can differ from the stored choice. The handle is accepted but
// not used.
WindowChromeStatus get_window_chrome(std::shared_ptr<AppState> state, std::shared_ptr<framework::AppHandle>) {
    const WindowChrome previous = preferences::read_window_chrome(state->app_pool());
    // The fallback flag outranks the setting: with "adwaita" stored and the flag raised, the
    // answer is System. Without the flag, the stored choice passes through effective_chrome.
    const WindowChrome shown =
        preferences::chrome_fell_back() ? WindowChrome::System : preferences::effective_chrome(previous);
    return preferences::parse_window_chrome(shown);
}

// The frame changes before the choice is stored; when storing fails the frame in
// effect before is put back, so the window and the stored choice never disagree.
tl::expected<WindowChromeStatus, AppError> set_window_chrome(std::shared_ptr<AppState> state, std::string chrome,
                                                             std::shared_ptr<framework::AppHandle> app) {
    const auto requested = preferences::chrome_from_name(chrome);
    // Refused before anything is read or applied, so an unsupported name leaves both the frame and
    // the stored choice as they were.
    if (!requested) {
        return tl::unexpected(AppError::other("set_window_chrome: unsupported value '" + chrome +
                                              "' (expected system, adwaita, app)"));
    }
    // Captured before the new frame is applied, because the failure path below needs the flag as
    // it stood when the command began.
    const bool was_fell_back = preferences::chrome_fell_back();
    const WindowChrome previous = preferences::read_window_chrome(state->app_pool());
    // Same rule as in get_window_chrome: the frame to go back to is the one in effect, not the one
    // stored. With "app" stored and the flag raised, going back means System.
    const WindowChrome restore = was_fell_back ? WindowChrome::System : preferences::effective_chrome(previous);

    // A frame that cannot be applied ends the command here, before the write, so the setting keeps
    // its old value.
    if (auto applied = preferences::apply_window_chrome(app.get(), *requested); !applied) {
        return tl::unexpected(std::move(applied.error()));
    }
    // The requested name is stored, not the effective one; the two may differ, and only the
    // returned status carries the effective frame.
    auto stored = preferences::upsert_app_setting(state->app_pool(), kChromeKey, preferences::chrome_name(*requested),
                                                  preferences::SettingType::String);
    if (!stored) {
        // A failed restoration is only logged. The caller still receives the storage error, which
        // is the reason the command failed.
        if (auto back = preferences::apply_window_chrome(app.get(), restore); !back) {
            log::error(kWindowPrefsLogTarget, "window chrome: could not put the previous frame back after a failed write",
                       {{"error", back.error().to_string()}});
        } else if (was_fell_back) {
            // Raised again only once the System frame is back, so that get_window_chrome goes on
            // reporting System rather than the stored choice.
            preferences::set_chrome_fell_back(true);
        }
        return tl::unexpected(std::move(stored.error()));
    }
    return preferences::parse_window_chrome(preferences::effective_chrome(*requested));
}

tl::expected<void, AppError> set_window_frame_colors(std::string background) {
    const auto colors = frame_colors::parse(background);
    // The text must parse before anything is recorded; a bad value leaves the earlier colours in
    // place.
    if (!colors) {
        return tl::unexpected(AppError::other("set_window_frame_colors: expected #rrggbb, got '" + background + "'"));
    }
    frame_colors::record(*colors);
    log::debug(kWindowPrefsLogTarget, "window frame colours recorded", {{"background", background}, {"dark", colors->dark}});
    return {};
}

}  // namespace

void register_window_pref_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Every bounds and chrome command runs a statement on "app.db": blocking pool.
    table.add(async_blocking_command("set_main_window_bounds", set_main_window_bounds,
                                     inject<AppState>("state"), arg<MiniPlayerBounds>("bounds")));
    table.add(async_blocking_command("get_main_window_bounds", get_main_window_bounds,
                                     inject<AppState>("state")));
    table.add(async_blocking_command("clear_main_window_bounds", clear_main_window_bounds,
                                     inject<AppState>("state")));
    table.add(async_blocking_command("get_window_chrome", get_window_chrome, inject<AppState>("state"), app_param));
    table.add(async_blocking_command("set_window_chrome", set_window_chrome, inject<AppState>("state"),
                                     arg<std::string>("chrome"), app_param));
    // Takes no AppState and touches no pool, so unlike the commands above it needs no blocking
    // thread.
    table.add(sync_command("set_window_frame_colors", set_window_frame_colors, arg<std::string>("background")));
}

}  // namespace larkspin::commands
