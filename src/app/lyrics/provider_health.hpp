#pragma once
// The online providers' health, process-wide and never stored: a provider that
// just failed to answer is left alone for ten minutes by the fallback chain and
// the Musixmatch lookup, and its first failure of the process is logged as a
// warning, later ones at debug level. One mutex, held for one short read or
// update; times come from clock::monotonic_ms, so a test clock moves them.
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/lyrics_search/error.hpp"
#include "core/lyrics_search/provider.hpp"

namespace larkspin::lyrics::lyrics_providers {

inline constexpr std::int64_t kProviderBackoffMs = 600'000;

bool is_backing_off(lyrics_search::Provider provider);

// (backing off, ready), each in input order.
std::pair<std::vector<lyrics_search::Provider>, std::vector<lyrics_search::Provider>> split_backing_off(
    std::span<const lyrics_search::Provider> providers);

// The provider answered: its back-off ends.
void record_answer(lyrics_search::Provider provider);

// Starts a back-off for an unreachable provider or a failed exchange (not for an
// unreadable answer) and logs the failure.
void record_failure(lyrics_search::Provider provider, const lyrics_search::SyncedLyricsError& error);

// The error's display text and its causes, each after ": ", repeats left out, at
// most eight causes.
std::string failure_text(const lyrics_search::SyncedLyricsError& error);

// Forgets every back-off and warning (for tests: the table is process-wide).
void reset_health_for_tests();

}  // namespace larkspin::lyrics::lyrics_providers
