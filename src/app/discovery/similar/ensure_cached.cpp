/*
 * Refreshes the stored similar-artist list of one library artist if it is missing or out of date.
 * It reads the artist's name and Deezer id, derives the cache key from the name, checks the expiry
 * stored under that key, and only then reads the API key and fetches. Every early return leaves
 * the stored row as it was.
 */
#include "app/discovery/similar/ensure_cached.hpp"

#include "app/discovery/query_rows.hpp"
#include "app/discovery/similar/fetch_and_cache.hpp"
#include "app/scrobbler/integration_settings.hpp"
#include "app/state/app_state.hpp"
#include "core/base/clock.hpp"
#include "core/canonical/names.hpp"
#include "core/db/single_value.hpp"

namespace larkspin::similar {
namespace {

constexpr std::string_view kWarmUpExpiry = "SELECT expires_at FROM app.lastfm_similar WHERE name_canonical = ?";

// The field is matched to the selected column by name, so the two must be renamed together.
struct ExpiryRow {
    std::int64_t expires_at = 0;
};
constexpr auto describe(wire::Tag<ExpiryRow>) {
    return wire::record<ExpiryRow>("ExpiryRow", wire::field("expires_at", &ExpiryRow::expires_at));
}

}  // namespace

void ensure_similar_cached(const AppState& state, std::int64_t artist_id) {
    auto pool = state.profile_pool();
    if (!pool) return;
    auto artist = read_similar_source(**pool, artist_id);
    // Two separate cases end here: the read failed, or the artist has no row.
    if (!artist || !*artist) return;
    const std::string key = canonical::canonicalize((*artist)->name);
    if (key.empty()) return;
    const std::int64_t now = clock::now_ms();
    auto expiry = discovery::query_rows<ExpiryRow>(**pool, kWarmUpExpiry, [&](db::SqliteStatement& stmt) {
        return stmt.bind(1, key);
    });
    if (!expiry) return;
    // A row that expires exactly now counts as stale. The clock is read once, and the same value
    // later dates the new row.
    if (!expiry->empty() && expiry->front().expires_at > now) return;  // fresh
    auto api_key = integration::read_lastfm_api_key(state.app_pool());
    if (!api_key) return;
    // The radio's warm-up refreshes a stale list whatever the offline switch
    // says; only the similar-artist commands keep to the cache while offline.
    auto services = similar_services_for(state);
    // services is a local value, so clearing the predicates affects this warm-up alone.
    services.lastfm.is_offline = {};
    services.deezer.is_offline = {};
    (void)fetch_and_cache(services, **pool,
                          SimilarFetch{(*artist)->deezer_id, (*artist)->name, key, std::move(*api_key), now});
}

}  // namespace larkspin::similar
