#pragma once
// The library-wide lyrics prefetch: one background walk over the active
// profile's tracks without a cached answer, filling the cache from the same
// sources as a fetch (tags, sidecar or description, Musixmatch, LRCLIB, the
// fallback chain), one track at a time with paced network requests. At most one
// runs in the process. Blocking: run it on the blocking pool.
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::db {
class Pool;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::lyrics {

class LyricsServices;

struct LyricsPrefetchSummary {
    std::uint32_t processed = 0;
    std::uint32_t hits = 0;
    std::uint32_t misses = 0;
    std::uint32_t failed = 0;
    bool cancelled = false;
    bool operator==(const LyricsPrefetchSummary&) const = default;
};

constexpr auto describe(wire::Tag<LyricsPrefetchSummary>) {
    using S = LyricsPrefetchSummary;
    return wire::record<S>("LyricsPrefetchSummary", wire::field("processed", &S::processed), wire::field("hits", &S::hits),
                           wire::field("misses", &S::misses), wire::field("failed", &S::failed),
                           wire::field("cancelled", &S::cancelled));
}

inline constexpr const char* kPrefetchProgressEvent = "lyrics:prefetch-progress";

}  // namespace larkspin::lyrics

namespace larkspin::lyrics::lyrics_prefetch {

inline constexpr const char* kPrefetchRunning = "lyrics prefetch already running";
inline constexpr const char* kPrefetchOffline = "offline mode is enabled";

// Process-wide, any thread: set from admission to the end of the run, and the
// request to stop, read between tracks.
extern std::atomic<bool> running;
extern std::atomic<bool> cancel_requested;

// The one prefetch of the process, claimed at admission and held to the end of
// the run; both flags are cleared when it goes, whatever the outcome. A start
// claims it when it is asked for, so a cancel before the run gets a thread
// reaches the run.
class PrefetchRun {
public:
    // Admission: refused offline or while a prefetch runs.
    static tl::expected<PrefetchRun, AppError> claim();

    PrefetchRun(PrefetchRun&& other) noexcept : held_(std::exchange(other.held_, false)) {}
    PrefetchRun& operator=(PrefetchRun&&) = delete;
    PrefetchRun(const PrefetchRun&) = delete;
    PrefetchRun& operator=(const PrefetchRun&) = delete;
    ~PrefetchRun();

private:
    PrefetchRun() = default;
    bool held_ = true;
};

// Admission, then the run under the claim. `pool` is the active profile's pool
// (the caller's error when there is none).
tl::expected<LyricsPrefetchSummary, AppError> prefetch_library_lyrics(const framework::AppHandle& app,
                                                                LyricsServices& services, db::Pool& pool);

// Asks the running prefetch to stop after its current track; false when none runs.
bool cancel_lyrics_prefetch();

// The run itself: registers the "lyrics_prefetch" task, reads the work list,
// drops excluded genres, walks the tracks and answers the counts.
tl::expected<LyricsPrefetchSummary, AppError> prefetch_library(const framework::AppHandle& app, LyricsServices& services,
                                                         db::Pool& pool);

// Caches a miss of `file_hash`: retried after seven days when `incomplete`,
// kept for good otherwise.
tl::expected<void, AppError> record_miss(db::Pool& pool, std::string_view file_hash, bool incomplete);

}  // namespace larkspin::lyrics::lyrics_prefetch

namespace larkspin::lyrics::prefetch {

// The cancel action of the "lyrics_prefetch" task: raises the stop request
// whatever it held; the task exists only while the prefetch runs.
void request_cancel() noexcept;

}  // namespace larkspin::lyrics::prefetch
