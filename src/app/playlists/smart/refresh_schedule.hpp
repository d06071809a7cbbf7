#pragma once
// Running the custom smart playlist refresh after the library changed: at once
// for a caller that waits, or in the background once no folder scan runs. A busy
// database is retried; the covers of rewritten playlists are rebuilt and each is
// announced with "playlist:changed". Nothing here fails its caller.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace larkspin::db {
class Pool;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::playlists::smart {

// How long the refresh waits between busy attempts and between checks for
// running scans; tests replace the sleep to see the waits.
struct RefreshPacing {
    int attempts = 4;
    std::chrono::milliseconds first_backoff{50};
    std::chrono::milliseconds scan_poll{500};
    std::function<void(std::chrono::milliseconds)> sleep;  // none: the thread sleeps
};

// Without an application only the database work and the log lines happen.
// Blocking: run on the blocking pool.
void refresh_custom_playlists(db::Pool& pool, const framework::AppHandle* app, const RefreshPacing& pacing = {});

// Returns at once; a detached task (on the application's blocking pool when
// there is one) waits while any folder scan runs, then refreshes.
void spawn_custom_refresh(std::shared_ptr<db::Pool> pool, std::optional<framework::AppHandle> app,
                          RefreshPacing pacing = {});

// Rebuilds the automatic covers of `playlist_ids`, in order, when `pool` is still
// the active profile's.
void refresh_custom_covers(const framework::AppHandle& app, db::Pool& pool, const std::vector<std::int64_t>& playlist_ids);

// Registers the scan's hooks (awaited refresh after a changing scan, background
// refresh after a failed one) in the application's managed state. Start-up calls it once.
void install_scan_refresh_hooks(const framework::AppHandle& app);

}  // namespace larkspin::playlists::smart
