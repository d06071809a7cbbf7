#pragma once
// The lyrics of a library track: the cache, then the user's own lyrics (tags,
// sidecar file, description), the lyrics plug-ins, Musixmatch's word-timed
// lyrics, LRCLIB and the other online providers, in that order, with what is
// found stored in the cache. Blocking: the commands run it on the blocking pool.
#include <cstdint>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/lyrics/lyrics_result.hpp"
#include "app/lyrics/track_context.hpp"

namespace larkspin::db {
class Pool;
}
namespace larkspin::plugins {
class EnricherCalls;
}

namespace larkspin::lyrics {

class LyricsServices;

// What a lookup reaches besides the profile's database.
struct LyricsLookup {
    LyricsServices& services;
    plugins::EnricherCalls& plugin_calls;
};

}  // namespace larkspin::lyrics

namespace larkspin::lyrics::lyrics_fetch {

inline constexpr std::string_view kLrclibUnreachable = "LRCLIB is unreachable; it is tried again in a few minutes";

// The whole pipeline; `ignore_excluded_genres` for a refetch. None for an
// unknown track or when nothing is found.
tl::expected<std::optional<LyricsResult>, AppError> fetch_track_lyrics(const LyricsLookup& lookup, db::Pool& pool,
                                                                       std::int64_t track_id,
                                                                       bool ignore_excluded_genres);

// The online part: Musixmatch's word-timed lyrics, then LRCLIB and the chain.
tl::expected<std::optional<LyricsResult>, AppError> fetch_online_lyrics(const LyricsLookup& lookup, db::Pool& pool,
                                                                        const LyricsTrackContext& context,
                                                                        bool prefer_lrclib);

// Forgets the cached row, then looks again: with no provider as fetch_track_lyrics
// (excluded genres ignored), with "plugin:<id>" that plug-in alone, with a
// provider name that provider alone.
tl::expected<std::optional<LyricsResult>, AppError> refetch_track_lyrics(const LyricsLookup& lookup, db::Pool& pool,
                                                                         std::int64_t track_id,
                                                                         const std::optional<std::string>& provider);

// The whole seconds LRCLIB is asked with: the duration rounded up, 0 for none.
std::uint64_t lrclib_duration_secs(std::int64_t duration_ms);

}  // namespace larkspin::lyrics::lyrics_fetch
