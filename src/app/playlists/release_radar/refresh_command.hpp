#pragma once
// The Release Radar rebuild on the active profile: the interface's own ask, and
// the last step of a radar scan. Blocking (waits for folder scans, SQLite and
// picture work): a blocking worker.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/db/busy_retry.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin {
class TaskHandle;
}

namespace larkspin::release_radar {

// The two steps the scan and the rebuild share. The wait returns once no library
// folder scan runs, looking every 500 ms; with a task, also once it is cancelled
// (the caller checks that itself afterwards).
void wait_for_library_scans(const TaskHandle* task = nullptr);

// A radar write repeated while SQLite reports the database busy or locked: five
// runs at most, 200 ms times the failed run's number between them.
template <class Write>
auto retry_busy(Write&& write) {
    return db_busy::retry_busy(std::forward<Write>(write));
}

struct RadarRebuild {
    bool rebuilt = false;                     // false: another profile was active
    std::optional<std::int64_t> playlist_id;  // none when no Release Radar remains
};

// Waits for running folder scans, then rebuilds the playlist of the active
// profile (busy writes retried) and sends "playlist:changed" with the id, or
// null when no Release Radar remains. With `only_profile`, a different active
// profile is left alone. `app` may be null: then nothing is sent.
tl::expected<RadarRebuild, AppError> refresh_profile_playlist(const AppState& state, const framework::AppHandle* app,
                                                              const std::string& description,
                                                              std::optional<std::int64_t> only_profile);

// refresh_profile_playlist for whichever profile is active: the playlist's id.
tl::expected<std::optional<std::int64_t>, AppError> refresh_active_playlist(const AppState& state,
                                                                            framework::AppHandle* app,
                                                                            const std::string& description);

}  // namespace larkspin::release_radar
