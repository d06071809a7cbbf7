#pragma once
// The MPD server at start-up and exit: its worker, the credential store that holds
// its password, and a start when the stored settings enable it.
#include <memory>

namespace larkspin {
class AppState;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::startup {

// Registers the MPD handle (whose jobs run on the state's "mpd-worker" thread),
// then boots it (`mpd_boot`).
void install_mpd_server(const std::shared_ptr<framework::AppHandle>& app, const std::shared_ptr<AppState>& state);

// On a blocking task of the runtime that it does not wait for (without a runtime,
// here), loads the settings and starts the registered server when they enable it.
// A failed load is logged ("MPD config load failed") and leaves the server
// stopped; when the password is in a keyring that cannot give it now, the start
// waits for the credential store to hear the keyring appear or unlock, and is
// made then. Does nothing without a registered credential store.
void mpd_boot(const std::shared_ptr<framework::AppHandle>& app, const std::shared_ptr<AppState>& state);

// Stops the server and waits for its clients to end: before the player and the
// databases they use go away.
void stop_mpd_server(const framework::AppHandle& app);

}  // namespace larkspin::startup
