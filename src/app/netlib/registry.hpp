#pragma once
// The one process-wide registry of the active profile's network sources. It is
// reserved for one profile (set_active_profile) and filled as a whole by the
// reload of that profile's sources; everything else only looks sources up. One
// reader-writer lock, held for a look-up or a swap, never across a call.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace larkspin::netlib {

class LiveNetworkSource;

// The byte limit of the cache when the setting says nothing usable: 5 GiB.
inline constexpr std::uint64_t kGiB = 1073741824;

// What one reload installs.
struct LoadedSources {
    std::int64_t profile_id = 0;
    std::filesystem::path database_path;  // the profile database the rows came from
    std::filesystem::path cache_dir;      // the profile's "network-audio" folder
    std::unordered_map<std::string, std::shared_ptr<LiveNetworkSource>> sources;  // by uuid
    std::uint64_t cache_max_bytes = 5 * kGiB;
};

struct CacheSettings {
    std::filesystem::path folder;
    std::uint64_t limit_bytes = 0;
};

namespace sources {

// Every registered source.
std::vector<std::shared_ptr<LiveNetworkSource>> all();
// The source with that uuid, if registered.
std::shared_ptr<LiveNetworkSource> get(std::string_view id);
// The same, but only while the registry holds the sources of `database_path`.
std::shared_ptr<LiveNetworkSource> get_for_database(const std::filesystem::path& database_path, std::string_view id);
// The uuids registered for `database_path`, read under one lock; none while the
// registry holds the sources of another database or of none (after a reset).
std::optional<std::unordered_set<std::string>> registered_ids_for(const std::filesystem::path& database_path);
// The cache folder and limit, for a source that is still the very object
// registered under its id while a cache folder is known; none otherwise, so a
// source replaced by a reload no longer writes into the cache.
std::optional<CacheSettings> cache_settings(const LiveNetworkSource& source);
// The source with that uuid (null when not registered) and the cache folder
// and limit (none when no folder is known), read under one lock.
struct SourceWithCache {
    std::shared_ptr<LiveNetworkSource> source;
    std::optional<CacheSettings> cache;
};
SourceWithCache get_with_cache(std::string_view id);
// A copy of the loaded profile's network cache folder, read under the lock;
// none while no profile's sources are loaded.
std::optional<std::filesystem::path> network_cache_dir();
std::uint64_t cache_max_bytes();

// Reserves the registry for `profile_id` (none: for no profile), empties its
// sources, database path and cache folder (the limit stays) and announces the
// change: announce_reset(reserve_for_profile(profile_id)).
void set_active_profile(std::optional<std::int64_t> profile_id);
// The sources a reservation took out of the registry.
struct TakenSources {
    std::unordered_map<std::string, std::shared_ptr<LiveNetworkSource>> sources;
};
// The first half of a reset: stops the running prewarm, reserves the registry
// for `profile_id` and takes its sources out. No input/output and no
// announcement, so it may run under the active-profile slot's write lock.
[[nodiscard]] TakenSources reserve_for_profile(std::optional<std::int64_t> profile_id);
// The second half: lets the taken sources go (the last reference may end a
// transport), prunes the clip tokens and announces the change to its listeners:
// call it with no lock held.
void announce_reset(TakenSources taken);
// Installs a reload's result when the registry is reserved for its profile and
// announces the change; false (nothing changed) otherwise.
bool install(LoadedSources loaded);
// Replaces the cache limit alone.
void set_cache_max_bytes(std::uint64_t bytes);

}  // namespace sources

}  // namespace larkspin::netlib
