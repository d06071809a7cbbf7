#pragma once
// The shell's part of the setup step: the tray, the ready report listener and the
// main-window reveal.
#include <memory>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::startup {

// Builds the tray and listens for the interface's "app://ready" event. Main
// thread, once, during the setup step. A tray that cannot be built is the
// error, and nothing after it is installed.
tl::expected<void, AppError> install_shell_services(framework::AppHandle& app);

// Starts the task that reveals the main window once the interface is ready (at
// most 15 s later). Returns at once.
void spawn_main_window_reveal(framework::AppHandle& app);

}  // namespace larkspin::startup
