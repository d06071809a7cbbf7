/*
 * Keeps an in-memory record for each online provider of when it may be asked again and whether a
 * warning about it has been logged. Lookups report their outcome through record_answer or
 * record_failure, and ask is_backing_off or split_backing_off before choosing providers. All
 * access goes through one static table and its mutex.
 */
#include "app/lyrics/provider_health.hpp"

#include <array>
#include <mutex>
#include <optional>

#include "core/base/clock.hpp"
#include "core/logging/log.hpp"

namespace larkspin::lyrics::lyrics_providers {

namespace {

using lyrics_search::Provider;
using lyrics_search::SyncedLyricsError;

constexpr std::string_view kOnlineLogTarget = "larkspin_lib::commands::lyrics::online";

struct ProviderHealth {
    // Empty when there is no back-off; a time already past has the same effect.
    std::optional<std::int64_t> retry_at;  // monotonic ms
    bool warned = false;
};

struct HealthTable {
    std::mutex mutex;
    // Indexed by the enumerator's number, so a provider added beyond the fifth needs a larger
    // array; until then at() throws for it.
    std::array<ProviderHealth, 5> entries;
};

HealthTable& table() {
    static HealthTable health;
    return health;
}

// The caller must hold the table's mutex for as long as it uses the reference.
ProviderHealth& entry(HealthTable& health, Provider provider) {
    return health.entries.at(static_cast<std::size_t>(provider));
}

// An unreadable answer says nothing about reachability; everything else does.
bool starts_backoff(const SyncedLyricsError& error) {
    switch (error.kind) {
        case SyncedLyricsError::Kind::ProviderUnreachable:
            return true;
        case SyncedLyricsError::Kind::Http:
            // A failure while reading the body comes after the provider began to answer, so it was
            // reachable.
            if (error.reading_body) return false;
            // An HTTP error without details counts as unreachable. An oversized answer or a
            // cancelled request does not.
            return !error.http || (error.http->kind != http::Error::Kind::TooLarge &&
                                   error.http->kind != http::Error::Kind::Cancelled);
        case SyncedLyricsError::Kind::Json:
        case SyncedLyricsError::Kind::ProviderFailed:
            return false;
    }
    return false;
}

}  // namespace

bool is_backing_off(Provider provider) {
    auto& health = table();
    std::lock_guard lock(health.mutex);
    const auto& retry_at = entry(health, provider).retry_at;
    // The end is exclusive: a failure at 1000 sets 601000, and at 601000 the provider is ready
    // again.
    return retry_at && *retry_at > clock::monotonic_ms();
}

std::pair<std::vector<Provider>, std::vector<Provider>> split_backing_off(std::span<const Provider> providers) {
    std::pair<std::vector<Provider>, std::vector<Provider>> split;
    // Takes the lock once per provider, so the split is not one snapshot of the table.
    for (const auto provider : providers) (is_backing_off(provider) ? split.first : split.second).push_back(provider);
    return split;
}

void record_answer(Provider provider) {
    auto& health = table();
    std::lock_guard lock(health.mutex);
    // The warned flag stays set, so a provider that recovers and fails again is logged at debug
    // level.
    entry(health, provider).retry_at.reset();
}

std::string failure_text(const SyncedLyricsError& error) {
    // An HTTP error's display already carries its causes by the chain rules
    // (repeats left out, at most eight); adding them again would write each twice.
    return error.display();
}

void record_failure(Provider provider, const SyncedLyricsError& error) {
    const std::string text = failure_text(error);
    auto& health = table();
    std::lock_guard lock(health.mutex);
    auto& state = entry(health, provider);
    // Other errors leave a running back-off as it is; a repeated failure of this kind restarts the
    // full period.
    if (starts_backoff(error)) state.retry_at = clock::monotonic_ms() + kProviderBackoffMs;
    const std::string name(lyrics_search::as_str(provider));
    if (state.warned) {
        log::debug(kOnlineLogTarget, "lyrics provider failed", {{"provider", name}, {"error", text}});
    } else {
        state.warned = true;
        log::warn(kOnlineLogTarget, "lyrics provider failed; its later failures this session are logged at debug",
                  {{"provider", name}, {"error", text}});
    }
}

void reset_health_for_tests() {
    auto& health = table();
    std::lock_guard lock(health.mutex);
    health.entries = {};
}

}  // namespace larkspin::lyrics::lyrics_providers
