/*
 * Carries the main window through start-up and brings it forward later: the stored chrome, size
 * and position go back on, the splash is swapped for it, and a reveal can be asked for at any
 * time. Windows are looked up by label at the moment of use, because one may be gone by then.
 */
#include "app/startup/window.hpp"

#include <algorithm>
#include <cmath>

#include "app/preferences/window_bounds.hpp"
#include "app/preferences/window_chrome.hpp"
#include "app/state/app_state.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/webview_memory/memory_target.hpp"

namespace larkspin::window {
namespace {

constexpr std::string_view kWindowLogTarget = "larkspin_lib::startup::window";
// With a monitor spanning x 0 to 1920, a window at x = 1850 shows 70 pixels and is refused; at x =
// 1840 it shows 80 and passes.
constexpr double kMinimumOverlap = 80;


}  // namespace

bool bounds_visible(const framework::WindowBounds& b, const std::optional<std::vector<Monitor>>& monitors) {
    return !monitors || framework::overlaps_a_monitor(b, *monitors, kMinimumOverlap);
}

bool finish_splash_handoff(const framework::AppHandle& app) {
    if (!app.windows || !app.windows->get(kMainLabel)) {
        log::warn(kWindowLogTarget, "splash handoff: main window missing at reveal time");
        return false;
    }
    // Main is shown before the splash closes, so the user is not left without a window; if showing
    // fails, the splash stays open.
    if (!app.windows->show(kMainLabel)) {
        log::warn(kWindowLogTarget, "splash handoff: main.show failed", {{"err", "the main window is gone"}});
        return false;
    }
    app.windows->set_focus(kMainLabel);
    webview_memory::apply_target(app, kMainLabel);
    // A splash that is already gone counts as success, so a repeated call focuses main again and
    // returns true.
    if (!app.windows->get(kSplashLabel)) return true;
    if (!app.windows->close(kSplashLabel)) {
        log::warn(kWindowLogTarget, "splash handoff: splash.close failed", {{"err", "the splash window is gone"}});
        return false;
    }
    return true;
}

tl::expected<void, AppError> apply_chrome(const framework::AppHandle& app, preferences::WindowChrome chrome) {
    return preferences::apply_window_chrome(&app, chrome);
}

void restore_main_window(const framework::AppHandle& app) {
    auto state = app.state ? app.state->try_get<AppState>() : nullptr;
    // Without a managed state there are no settings to read: the system chrome is still applied,
    // and the placement is left alone below.
    const auto chrome = state ? preferences::read_window_chrome(state->app_pool()) : preferences::WindowChrome::System;
    if (auto applied = apply_chrome(app, chrome); !applied) {
        log::warn(kWindowLogTarget, "could not apply the stored window chrome", {{"err", applied.error().to_string()}});
        // Raised after the attempt, since applying the chrome clears this flag.
        preferences::set_chrome_fell_back(true);
    }

    if (!state) return;
    const auto stored = preferences::load_main_window_bounds(state->app_pool());
    if (!stored || !preferences::bounds_usable(*stored)) return;
    const auto& b = *stored;
    if (!app.windows) return;
    const auto main = app.windows->get(kMainLabel);
    if (!main) return;
    // The size goes first, on top of the current position, so it is restored even when the stored
    // place is refused. Main at (100, 100) with a stored 1200 x 800 at (3000, 0) on an unplugged
    // monitor ends as 1200 x 800 at (100, 100).
    framework::WindowBounds bounds = main->bounds;
    bounds.width = b.width;
    bounds.height = b.height;
    if (!app.windows->set_bounds(kMainLabel, bounds)) {
        log::warn(kWindowLogTarget, "failed to restore main-window size", {{"err", "the main window is gone"}});
    }
    const framework::WindowBounds wanted{b.x, b.y, b.width, b.height};
    // On a desktop the place must still show on a monitor; headless there are
    // no monitors to ask, so a stored position is trusted.
    if (bounds_visible(wanted, app.windows->monitors())) {
        if (!app.windows->set_bounds(kMainLabel, wanted))
            log::warn(kWindowLogTarget, "failed to restore main-window position", {{"err", "the main window is gone"}});
    }
}

void reveal_main_window(const framework::AppHandle& app) {
    if (!app.windows || !app.windows->get(kMainLabel)) return;
    app.windows->show(kMainLabel);
    app.windows->set_minimized(kMainLabel, false);
    // Focus is asked for once the window is shown and no longer minimized.
    app.windows->set_focus(kMainLabel);
    webview_memory::apply_target(app, kMainLabel);
}

}  // namespace larkspin::window
