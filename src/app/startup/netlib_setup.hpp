#pragma once
// The network library at start-up: where its changes are announced, the leftovers
// of cache copies that a previous run left unfinished, and the first load of the
// active profile's sources.
#include <memory>

namespace larkspin {
class AppState;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::startup {

// Announces every change of the sources as "network-source:changed" and has the
// planner look again (dropping queued tracks of sources gone), reserves
// the registry for the active profile, sweeps its cache folder's ".in-flight"
// leftovers and loads its sources on the blocking pool (a failure is logged at
// debug level). After install_mpd_server, which registers the value seal. Never
// waits for a server.
void install_network_library(const std::shared_ptr<framework::AppHandle>& app, const std::shared_ptr<AppState>& state);

}  // namespace larkspin::startup
