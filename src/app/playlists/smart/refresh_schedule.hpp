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

// How long the refresh waits between busy attempts; tests replace the pause to
// see the waits.
struct RefreshPacing {
    int attempts = 4;
    std::chrono::milliseconds first_backoff{50};
    std::function<void(std::chrono::milliseconds)> sleep;  // none: clock::sleep_for
};

// Without an application only the database work and the log lines happen.
// Blocking: run on the blocking pool.
void refresh_custom_playlists(db::Pool& pool, const framework::AppHandle* app, const RefreshPacing& pacing = {});

// Runs on the application's blocking pool and returns at once: the task checks
// every 500 ms (through `pacing`'s sleep) until no folder scan runs, then
// refreshes.
// Without a runtime (no application, or one without its runtime) all of that
// happens on the calling thread, which must not be a scan's own.
void spawn_custom_refresh(std::shared_ptr<db::Pool> pool, std::optional<framework::AppHandle> app,
                          RefreshPacing pacing = {});

// Rebuilds the automatic covers of `playlist_ids`, in order, when `pool` is still
// the active profile's.
void refresh_custom_covers(const framework::AppHandle& app, db::Pool& pool, const std::vector<std::int64_t>& playlist_ids);

// Registers the scan's hooks (awaited refresh after a changing scan, background
// refresh after a failed one) in the application's managed state. Start-up calls it once.
void install_scan_refresh_hooks(const framework::AppHandle& app);

// Registers the cover rebuild that the library's removals (folders, libraries,
// trashed duplicates) run before announcing the playlists that lost tracks.
// Start-up calls it once.
void install_removal_cover_hook(const framework::AppHandle& app);

}  // namespace larkspin::playlists::smart
