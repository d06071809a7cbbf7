#include "app/startup/shell_setup.hpp"

#include "app/state/ready.hpp"
#include "app/startup/splash_reveal.hpp"
#include "app/startup/tray.hpp"
#include "platform/framework/app_handle.hpp"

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
    return std::shared_ptr<framework::AppHandle>(std::shared_ptr<void>(), &app);
}

}  // namespace

void install_shell_services(framework::AppHandle& app) {
    tray::build_tray(app);
    if (app.events && app.state) {
        auto listener = std::make_shared<ReadyListener>();
        listener->subscription = app.events->listen(std::string(kReadyEvent), [](const framework::Event&) {
            ready::report_ready("event", std::nullopt, std::nullopt, std::nullopt);
        });
        app.state->manage(std::move(listener));
    }
}

void spawn_main_window_reveal(framework::AppHandle& app) { setup::splash_reveal(borrowed(app), ready::process_notifier()); }

}  // namespace larkspin::startup
