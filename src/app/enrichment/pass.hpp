#pragma once
// One background enrichment pass over the context's profile: the refill of
// applied albums whose filled values a rescan removed, the album lookups of
// every pending album, the covers still missing from applied albums, and the
// artist lookups. It stops at the next item once the user stops it (or cancels
// its task), a profile switch cancels it or offline mode is on, and ends the
// lookup phases after five MusicBrainz failures in a row. Blocking.
#include <cstdint>
#include <filesystem>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/enrichment/engine_context.hpp"

namespace larkspin::enrichment::engine {

inline constexpr std::uint32_t kMaxFailureStreak = 5;
// "library:rescanned" goes out at most this often while albums are looked up.
inline constexpr std::int64_t kRescanEventGapMs = 60'000;

struct PassTally {
    std::uint32_t applied = 0;
    std::uint32_t review = 0;
    std::uint32_t no_match = 0;
    std::uint32_t failed = 0;
    std::uint32_t covers = 0;
    std::uint32_t artists = 0;
    bool cancelled = false;
};

// Sets `library_changed` (never clears it) when library data changed. An error
// only when a database read or write fails for good; lookup failures are
// counted and logged.
tl::expected<PassTally, AppError> run_pass(const EngineContext& context, const std::filesystem::path& artwork_folder,
                                           bool& library_changed);

}  // namespace larkspin::enrichment::engine
