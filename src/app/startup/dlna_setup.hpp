#pragma once
// The media server at start-up and exit: its worker, made whatever the settings
// say, and a start when the stored settings enable it.
#include <memory>

namespace larkspin {
class AppState;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::startup {

// Registers the DLNA handle (whose requests run on the state's "dlna-worker"
// thread), then starts a blocking task of the runtime that starts the server
// when "dlna.enabled" is on; returns without waiting for it (without a runtime
// the boot runs here). A failed settings read ("DLNA config load failed") or a
// missing profile ("DLNA boot resources unavailable") is logged and leaves it
// stopped.
void install_dlna_server(const framework::AppHandle& app, const std::shared_ptr<AppState>& state);

// Stops the server and waits for it: before the databases it reads go away.
void stop_dlna_server(const framework::AppHandle& app);

}  // namespace larkspin::startup
