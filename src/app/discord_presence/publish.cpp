/*
 * Resolves a cover for a starting track and passes both to the presence. publish_track checks its
 * prerequisites on the caller's thread and leaves the rest to a blocking task, where resolve_cover
 * tries the local cache first and the online fetcher second. Fetches that bring no cover are
 * remembered in one process-wide map behind a mutex; the map is asked before a fetch and written
 * after it, and that order is what limits repeated attempts. A track without a cover is still
 * shown.
 */
#include "app/discord_presence/publish.hpp"

#include <map>
#include <mutex>

#include "app/discord_presence/presence.hpp"
#include "app/preferences/offline.hpp"
#include "app/state/app_state.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/runtime/runtime.hpp"

namespace larkspin::discord_presence {
namespace {

constexpr std::int64_t kAttemptLifetimeSeconds = 3600;

// A track without an album, or an album without a deezer_id, drops out at the inner joins because
// NULL equals nothing. The last condition rejects a NULL cover_url as well as an empty one.
constexpr const char* kCachedCoverSql =
    "SELECT ma.cover_url\n"
    "FROM track t\n"
    "JOIN album a ON a.id = t.album_id\n"
    "JOIN app.metadata_album ma ON ma.deezer_id = a.deezer_id\n"
    "WHERE t.id = ? AND ma.cover_url <> ''";
constexpr const char* kAlbumOfTrackSql = "SELECT album_id FROM track WHERE id = ?";

struct AttemptMemory {
    std::mutex mutex;
    std::optional<std::map<EnrichKey, std::int64_t>> attempts;  // key → monotonic ms of the attempt
};

AttemptMemory& attempt_memory() {
    static AttemptMemory memory;
    return memory;
}

// Whole seconds, rounded down: 1,999 ms count as 1. The monotonic clock keeps a change of the
// system time from ageing or reviving an entry.
std::int64_t age_seconds(std::int64_t since_ms) { return (clock::monotonic_ms() - since_ms) / 1000; }

// The named column of the first row, none without a row or for NULL. Read by
// name: a value stored as another type fails the read instead of being taken
// for a cover or an album.
template <class T>
tl::expected<std::optional<T>, DatabaseError> first_value(db::Pool& pool, const char* sql, std::string_view column,
                                                          std::int64_t id) {
    return pool.with_connection([&](db::SqliteConnection& c) -> tl::expected<std::optional<T>, DatabaseError> {
        auto stmt = c.bound(sql, id);
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) return std::optional<T>{};
        return db::column<std::optional<T>>(**stmt, column);
    });
}

// A failed query, a missing track and a NULL album_id all come out as none; the caller goes
// without a cover in each case.
std::optional<std::int64_t> album_of(db::Pool& pool, std::int64_t track_id) {
    auto album_id = first_value<std::int64_t>(pool, kAlbumOfTrackSql, "album_id", track_id);
    if (!album_id) return std::nullopt;
    return *album_id;
}

}  // namespace

void note_enrich_attempt(EnrichKey key) {
    auto& memory = attempt_memory();
    std::lock_guard lock(memory.mutex);
    if (!memory.attempts) {
        memory.attempts.emplace();
    } else {
        // Ages are whole seconds, so > 3599 is the exact complement of the < 3600 in
        // recently_attempted: an entry 3,599,999 ms old has age 3599 and stays, one of 3,600,000
        // ms has age 3600 and goes. Without this sweep expired entries would pile up for the life
        // of the process.
        std::erase_if(*memory.attempts,
                      [](const auto& entry) { return age_seconds(entry.second) > kAttemptLifetimeSeconds - 1; });
    }
    (*memory.attempts)[key] = clock::monotonic_ms();
}

// An expired entry counts as absent but is left in the map; the next note_enrich_attempt removes
// it.
bool recently_attempted(EnrichKey key) {
    auto& memory = attempt_memory();
    std::lock_guard lock(memory.mutex);
    if (!memory.attempts) return false;
    const auto found = memory.attempts->find(key);
    return found != memory.attempts->end() && age_seconds(found->second) < kAttemptLifetimeSeconds;
}

std::optional<std::string> resolve_cover(db::Pool& profile_pool, std::int64_t profile_id, std::int64_t track_id,
                                         const AlbumCoverFetcher* fetcher) {
    const auto cached = first_value<std::string>(profile_pool, kCachedCoverSql, "cover_url", track_id);
    // The outer level says whether the read worked, the inner one whether it found a cover. A
    // failed read is logged below and then treated like a miss, so the online path still gets its
    // chance.
    if (cached && *cached) return *cached;
    if (!cached)
        log::warn(kLogTarget, "discord_presence: cover cache read failed",
                  {{"track_id", track_id}, {"err", cached.error().message}});
    if (offline::is_offline()) return std::nullopt;
    const auto album_id = album_of(profile_pool, track_id);
    if (!album_id) return std::nullopt;
    const EnrichKey key{profile_id, *album_id};
    // The fetcher is null when none is managed, and calling an empty std::function would throw.
    // Leaving here, or above when offline, notes no attempt, so a later track start can try again
    // without waiting out the hour.
    if (recently_attempted(key) || !fetcher || !fetcher->fetch) return std::nullopt;
    auto enriched = fetcher->fetch(profile_pool, *album_id);
    if (!enriched) {
        log::debug(kLogTarget, "discord_presence: auto-enrich failed", {{"album_id", *album_id}, {"err", enriched.error()}});
        note_enrich_attempt(key);
        return std::nullopt;
    }
    // An empty address counts as no cover and is noted as such. A found cover leaves no entry.
    if (*enriched && !(*enriched)->empty()) return *enriched;
    note_enrich_attempt(key);
    return std::nullopt;
}

void publish_track(const framework::AppHandle& app, std::string title, std::optional<std::string> artist,
                   std::optional<std::string> album, std::int64_t track_id, std::int64_t duration_ms) {
    if (!app.state || !app.runtime) return;
    const auto presence = app.state->try_get<DiscordPresence>();
    if (!presence) return;
    const auto state = app.state->try_get<AppState>();
    const auto fetcher = app.state->try_get<AlbumCoverFetcher>();
    // The task can outlive this call, so it owns the strings and holds its own handles to the
    // managed objects. Being mutable lets it move the strings onward; as const captures they would
    // be copied.
    app.runtime->spawn_blocking([presence, state, fetcher, title = std::move(title), artist = std::move(artist),
                                 album = std::move(album), track_id, duration_ms]() mutable {
        std::optional<std::string> cover;
        // No active profile, or a presence that is off or not connected: no cover,
        // and no database or network work for one.
        if (state) {
            auto active = state->active_profile();
            if (active && presence->is_active())
                cover = resolve_cover(*active->first, active->second, track_id, fetcher.get());
        }
        presence->show_track(std::move(title), std::move(artist), std::move(album), std::move(cover), duration_ms, 0);
    });
}

}  // namespace larkspin::discord_presence
