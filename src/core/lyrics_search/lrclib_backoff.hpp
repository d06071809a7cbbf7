#pragma once
// The LRCLIB back-off gate. Once LRCLIB turned out to be unreachable, lyrics
// fetches leave it alone for ten minutes instead of waiting for it on every
// track. The gate is one process-wide slot (not stored: a restart asks at once);
// any lyrics task may call both functions at the same time, the last record wins.
// Times come from clock::monotonic_ms, so a test clock moves the window.
#include <cstdint>

#include "core/lyrics_search/lrclib_outcome.hpp"

namespace larkspin::lyrics_search::lrclib_backoff {

inline constexpr std::int64_t kBackoffMs = 600'000;

// True while a back-off is set and its end lies in the future: the fetch then
// does not send its request and reports LRCLIB as unreachable.
bool active();

// Called with the outcome of every request that was sent. An answer (lyrics or
// none) clears the back-off; a connection failure, a time-out, a failed send or
// an error status sets it to now + ten minutes; any other failure (an answer that
// cannot be decoded, a redirect, body or client set-up error) leaves it as it was.
void record(const LrclibOutcome& outcome);

}  // namespace larkspin::lyrics_search::lrclib_backoff
