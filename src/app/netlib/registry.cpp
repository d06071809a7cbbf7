/*
 * Keeps the active profile's network sources behind one lock and hands them out as shared
 * pointers, so a source outlives its removal for whoever still uses it. A profile switch first
 * reserves the registry for the new id and empties it, then lets the old sources go and tells the
 * listeners. install fills it afterwards, and only for the reserved id. Look-ups share the lock;
 * changes take it exclusively.
 */
#include "app/netlib/registry.hpp"

#include <mutex>
#include <shared_mutex>
#include <utility>

#include "app/netlib/clip_tokens.hpp"
#include "app/netlib/live_source.hpp"
#include "app/netlib/prewarm.hpp"
#include "app/netlib/source_changes.hpp"
#include "core/base/netlib_uri.hpp"

namespace larkspin::netlib {

namespace {

// profile_id is set by the reservation, the paths and sources by install. In between, look-ups
// find no source and no cache folder.
struct SourceRegistry {
    std::shared_mutex lock;
    std::optional<std::int64_t> profile_id;
    std::optional<std::filesystem::path> database_path;
    std::optional<std::filesystem::path> cache_dir;
    std::unordered_map<std::string, std::shared_ptr<LiveNetworkSource>> sources;
    std::uint64_t cache_max_bytes = 5 * kGiB;
};

SourceRegistry& registry() {
    static SourceRegistry instance;
    return instance;
}

// The caller must hold the lock, shared or exclusive; it is not taken here because a shared_mutex
// must not be locked twice by one thread.
std::shared_ptr<LiveNetworkSource> find_locked(const SourceRegistry& r, std::string_view id) {
    const auto it = r.sources.find(std::string(id));
    return it == r.sources.end() ? nullptr : it->second;
}

// Display paths name registered sources; the lookup reads the registry.
std::optional<std::string> registered_name(std::string_view id) {
    // get takes the registry's lock, so code that already holds it must not ask for a source's
    // name this way.
    if (auto source = sources::get(id)) return source->name();
    return std::nullopt;
}

}  // namespace

namespace sources {

// A snapshot: callers walk it without the lock, and a reload meanwhile does not change it.
std::vector<std::shared_ptr<LiveNetworkSource>> all() {
    auto& r = registry();
    std::shared_lock lock(r.lock);
    std::vector<std::shared_ptr<LiveNetworkSource>> out;
    out.reserve(r.sources.size());
    for (const auto& [id, source] : r.sources) out.push_back(source);
    return out;
}

std::shared_ptr<LiveNetworkSource> get(std::string_view id) {
    auto& r = registry();
    std::shared_lock lock(r.lock);
    return find_locked(r, id);
}

std::shared_ptr<LiveNetworkSource> get_for_database(const std::filesystem::path& database_path, std::string_view id) {
    auto& r = registry();
    std::shared_lock lock(r.lock);
    // Path equality compares the paths component by component.
    if (!r.database_path || *r.database_path != database_path) return nullptr;
    return find_locked(r, id);
}

std::optional<std::unordered_set<std::string>> registered_ids_for(const std::filesystem::path& database_path) {
    auto& r = registry();
    std::shared_lock lock(r.lock);
    // No value means that this database is not loaded, while an empty set means that it is loaded
    // and has no sources.
    if (!r.database_path || *r.database_path != database_path) return std::nullopt;
    std::unordered_set<std::string> ids;
    ids.reserve(r.sources.size());
    for (const auto& [id, source] : r.sources) ids.insert(id);
    return ids;
}

std::optional<CacheSettings> cache_settings(const LiveNetworkSource& source) {
    auto& r = registry();
    std::shared_lock lock(r.lock);
    if (!r.cache_dir) return std::nullopt;
    const auto registered = find_locked(r, source.id());
    // Compares objects, not ids: a reload puts a new object under the same id, and the old one
    // must then get nothing. An unregistered id gives null, which differs too.
    if (registered.get() != &source) return std::nullopt;
    return CacheSettings{*r.cache_dir, r.cache_max_bytes};
}

SourceWithCache get_with_cache(std::string_view id) {
    auto& r = registry();
    std::shared_lock lock(r.lock);
    SourceWithCache out{find_locked(r, id), std::nullopt};
    // Unlike cache_settings, this fills in the cache even when the source was not found, so copies
    // of a removed source can still be looked up.
    if (r.cache_dir) out.cache = CacheSettings{*r.cache_dir, r.cache_max_bytes};
    return out;
}

std::optional<std::filesystem::path> network_cache_dir() {
    auto& r = registry();
    std::shared_lock lock(r.lock);
    return r.cache_dir;
}

std::uint64_t cache_max_bytes() {
    auto& r = registry();
    std::shared_lock lock(r.lock);
    return r.cache_max_bytes;
}

void set_active_profile(std::optional<std::int64_t> profile_id) { announce_reset(reserve_for_profile(profile_id)); }

TakenSources reserve_for_profile(std::optional<std::int64_t> profile_id) {
    // A copy for the old profile's cache must not go on.
    media::cancel_prewarm();
    netlib_uri::set_source_name_lookup(&registered_name);
    TakenSources taken;
    auto& r = registry();
    // cancel_prewarm has released its own lock by now, so the two locks are not held together.
    std::unique_lock lock(r.lock);
    r.profile_id = profile_id;
    r.database_path.reset();
    r.cache_dir.reset();
    // The exchange leaves the map surely empty, which a plain move does not promise, and hands the
    // sources out without destroying them under the lock.
    taken.sources = std::exchange(r.sources, {});
    return taken;
}

void announce_reset(TakenSources taken) {
    // The old sources are let go outside the registry's lock: the last reference
    // may end a transport.
    taken.sources.clear();
    clip_tokens::prune();
    notify_sources_changed(SourcesChange::Registry);
}

bool install(LoadedSources loaded) {
    netlib_uri::set_source_name_lookup(&registered_name);
    {
        auto& r = registry();
        std::unique_lock lock(r.lock);
        // A reload for profile 3 that ends after a switch to profile 4 is dropped here. With no
        // profile reserved, no id matches.
        if (r.profile_id != loaded.profile_id) return false;
        r.database_path = std::move(loaded.database_path);
        r.cache_dir = std::move(loaded.cache_dir);
        r.cache_max_bytes = loaded.cache_max_bytes;
        // After the swap, loaded holds the previous sources, so none of them ends while the lock
        // is held.
        std::swap(r.sources, loaded.sources);
    }
    // Lets the previous sources go now, before the tokens are pruned and the listeners are told.
    loaded.sources.clear();
    clip_tokens::prune();
    // Called without the lock, so a listener may look sources up at once.
    notify_sources_changed(SourcesChange::Registry);
    return true;
}

// Nothing is announced; the new limit takes effect when the settings are next read.
void set_cache_max_bytes(std::uint64_t bytes) {
    auto& r = registry();
    std::unique_lock lock(r.lock);
    r.cache_max_bytes = bytes;
}

}  // namespace sources

}  // namespace larkspin::netlib
