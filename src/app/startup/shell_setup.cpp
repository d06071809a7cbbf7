/*
 * Wires the tray, window events and ready report into an AppHandle during set-up. The tray comes
 * first because its failure ends the step; the lyrics state and the two listeners follow, each
 * skipped when the part of the handle it needs is absent. The lyrics and window callbacks hold the
 * handle by reference, so it must outlive them. The reveal is a separate call that passes a
 * non-owning handle to a background task.
 */
#include "app/startup/shell_setup.hpp"

#include <memory>

#include "app/lyrics/desktop_lyrics_state.hpp"
#include "app/startup/run_events.hpp"
#include "app/state/ready.hpp"
#include "app/startup/splash_reveal.hpp"
#include "app/startup/tray.hpp"
#include "platform/display_backend/display_backend.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/framework/windows.hpp"

namespace larkspin::startup {
namespace {

constexpr std::string_view kReadyEvent = "app://ready";

// Keeps the ready listener registered for the life of the process.
struct ReadyListener {
    framework::Subscription subscription;
};

// The handle lives as long as the process's start-up code that owns it; tasks
// reach it without owning it.
std::shared_ptr<framework::AppHandle> borrowed(framework::AppHandle& app) {
    // The aliasing constructor with an empty owner yields a non-null pointer without a control
    // block: dropping the last copy deletes nothing, and holding one does not keep the handle
    // alive.
    return std::shared_ptr<framework::AppHandle>(std::shared_ptr<void>(), &app);
}

WindowEvent window_event(framework::WindowLifecycle event) {
    switch (event) {
        case framework::WindowLifecycle::CloseRequested: return WindowEvent::CloseRequested;
        case framework::WindowLifecycle::Destroyed: return WindowEvent::Destroyed;
        case framework::WindowLifecycle::Resized: return WindowEvent::Resized;
        case framework::WindowLifecycle::Focused: return WindowEvent::Focused;
    }
    // Reached only by a value that no case names; it is passed on as a resize.
    return WindowEvent::Resized;
}

}  // namespace

tl::expected<void, AppError> install_shell_services(framework::AppHandle& app) {
    if (auto tray = tray::build_tray(app); !tray) return tl::unexpected(AppError::other(std::move(tray.error())));
    if (app.state) {
        auto lyrics_window = std::make_shared<lyrics::DesktopLyricsState>();
        // Set before the state is managed, so whoever looks the state up finds the callback in
        // place.
        lyrics_window->sync_tray = [&app](bool open, bool locked) { tray::sync_desktop_lyrics_checks(app, open, locked); };
        app.state->manage(std::move(lyrics_window));
    }
    if (app.windows)
        app.windows->set_lifecycle_listener([&app](std::string_view label, framework::WindowLifecycle event) {
            return on_window_event(app, label, window_event(event)) == CloseAction::Proceed;
        });
    if (app.events && app.state) {
        auto listener = std::make_shared<ReadyListener>();
        listener->subscription = app.events->listen(std::string(kReadyEvent), [](const framework::Event&) {
            ready::report_ready("event", std::nullopt, std::nullopt, std::nullopt);
        });
        app.state->manage(std::move(listener));
    }
    return {};
}

void spawn_main_window_reveal(framework::AppHandle& app) {
    const auto session =
        display_backend::process_state().has_display() ? setup::Session::WithDisplay : setup::Session::Headless;
    setup::splash_reveal(borrowed(app), ready::SplashHandoff::get(), session);
}

}  // namespace larkspin::startup
