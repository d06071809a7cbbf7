#pragma once
// Shares change without telling anyone: no watcher covers them. For the life of
// the process one background task rescans every library folder on a network
// source 30 s after start and then every six hours, and once a minute checks the
// sources found unreachable so that they come back by themselves.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace larkspin {
class AppState;
}

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::netlib {

inline constexpr std::chrono::seconds kFirstRescanDelay{30};
inline constexpr std::chrono::seconds kSourceCheckPeriod{60};
inline constexpr std::int64_t kRescanPeriodMs = 21600LL * 1000;

// Whether the next rescan is due at monotonic `now_ms`, the previous one having
// ended at `last_finished_ms` (none: no rescan yet).
bool rescan_due(std::optional<std::int64_t> last_finished_ms, std::int64_t now_ms);

// Rescans the active profile's network folders one by one, skipping folders
// whose source is not registered for this profile database, unreachable,
// refused or offline; stops at once when another folder scan runs. When a scan
// changed the library, an enrichment pass is started and "library:rescanned" is
// sent once at the end. Never
// fails: failures are logged. Blocking.
void rescan_network_folders(const std::shared_ptr<framework::AppHandle>& app, const AppState& state);

// The task body: loads the sources, on the calling thread, before it returns; a
// load that fails (their passwords in a keyring that cannot give them yet) is
// made again when the keyring appears or unlocks. Its later steps (the first
// rescan after 30 s, then the one-minute ticks) run on the runtime's timers.
void background_task(const std::shared_ptr<framework::AppHandle>& app, const std::shared_ptr<AppState>& state);

// Runs background_task on the application's blocking pool; returns at once.
void start(const std::shared_ptr<framework::AppHandle>& app, const std::shared_ptr<AppState>& state);

}  // namespace larkspin::netlib
