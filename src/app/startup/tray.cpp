#include "app/startup/tray.hpp"

#include <memory>
#include <optional>
#include <string>

#include "app/lyrics/desktop_window.hpp"
#include "app/player_actions/context.hpp"
#include "app/player_actions/steps.hpp"
#include "app/player_actions/transport.hpp"
#include "app/startup/quit_gate.hpp"
#include "app/startup/window.hpp"
#include "core/logging/log.hpp"
#include "platform/context/app_context.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/framework/main_loop.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/tray/status_notifier.hpp"
#include "platform/tray/tray_menu.hpp"

namespace larkspin::tray {
namespace {

constexpr std::string_view kTrayLogTarget = "larkspin::startup::tray";
// The player actions log their failures under this surface name.
constexpr std::string_view kTraySurface = "tray";

constexpr std::string_view kIconMissing = "default window icon missing";

// The image of the icon: the program's default window icon, when the context has one.
std::optional<TrayIcon> program_icon(const framework::AppHandle& app) {
    if (!app.context || !app.context->default_window_icon) return std::nullopt;
    const auto& icon = *app.context->default_window_icon;
    return tray_icon_from_rgba(icon.rgba, icon.width, icon.height);
}

}  // namespace

tl::expected<void, std::string> build_tray(const framework::AppHandle& app) {
    if (!app.state) return {};
    auto items = std::make_shared<TrayMenuItems>();
    app.state->manage(items);
    log::info(kTrayLogTarget, "tray menu built", {{"id", kTrayId}, {"tooltip", kTooltip}});
    auto image = program_icon(app);
    if (!image) return tl::unexpected(std::string(kIconMissing));
    // The desktop's clicks arrive on the tray's bus thread; the handlers run on
    // the main loop, as the interface's own commands do.
    TrayHandlers handlers;
    handlers.on_menu_event = [&app](std::string_view id) {
        if (app.main_loop) app.main_loop->post([&app, id = std::string(id)] { on_menu_event(app, id); });
    };
    handlers.on_icon_left_click = [&app] {
        if (app.main_loop) app.main_loop->post([&app] { on_icon_left_click(app); });
    };
    // Without a session bus or a tray host the notifier still starts, as the
    // menu's record: a Linux desktop need not show tray icons at all.
    auto notifier = StatusNotifier::start(items, std::move(handlers), std::move(*image));
    if (!notifier) return tl::unexpected(std::move(notifier.error()));
    std::shared_ptr<StatusNotifier> icon = std::move(*notifier);
    items->set_on_change([weak = std::weak_ptr<StatusNotifier>(icon)] {
        if (auto live = weak.lock()) live->menu_changed();
    });
    app.state->manage(std::move(icon));
    return {};
}

void on_menu_event(const framework::AppHandle& app, std::string_view id) {
    if (id == "show") {
        window::reveal_main_window(app);
    } else if (id == "quit") {
        if (auto gate = app.state ? app.state->try_get<QuitGate>() : nullptr) gate->quitting.store(true);
        log::info(kTrayLogTarget, "quit chosen from the tray");
        if (app.main_loop) app.main_loop->stop(0);
    } else if (id == "desktop_lyrics") {
        // Opening reads the settings and may wait for a closing window: off the loop.
        auto toggle = [&app] { lyrics::desktop_lyrics::toggle_from_tray(app); };
        if (app.runtime) app.runtime->spawn_blocking(toggle);
        else toggle();
    } else if (id == "desktop_lyrics_lock") {
        // Locking only changes the open window's mouse handling, so it runs at once.
        lyrics::desktop_lyrics::toggle_lock_from_tray(app);
    } else if (id == "play_pause") {
        // Toggling never waits, so it runs on the loop at once.
        player_actions::toggle_playback(app, std::string(kTraySurface));
    } else if (id == "previous") {
        // A skip loads a track and may wait on the action lock: off the loop.
        player_actions::spawn_action(app, [app] { (void)player_actions::previous(app, kTraySurface); });
    } else if (id == "next") {
        player_actions::spawn_action(app, [app] { (void)player_actions::next(app, kTraySurface); });
    }
}

void on_icon_left_click(const framework::AppHandle& app) { window::reveal_main_window(app); }

void sync_desktop_lyrics_checks(const framework::AppHandle& app, bool visible, bool locked) {
    auto items = app.state ? app.state->try_get<TrayMenuItems>() : nullptr;
    if (!items) return;
    if (auto synced = items->sync_desktop_lyrics(visible, locked); !synced)
        log::warn(kTrayLogTarget, "tray: desktop lyrics check marks not updated", {{"err", synced.error()}});
}

}  // namespace larkspin::tray
