#pragma once
// The application's side of the online lyrics search: which providers to ask and
// in which order, the ten-minute back-off of failing providers, and the turning
// of a search into lyrics found, a miss (complete or not) or nothing asked;
// wrappers store what was found, record misses, fall back to the local sources
// or fail with the caller's reason. Blocking (HTTP and database work).
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/lyrics/lyrics_result.hpp"
#include "app/lyrics/track_context.hpp"
#include "core/lyrics_search/search.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::lyrics {

class LyricsServices;

struct ChainFound {
    lyrics_search::FoundLyrics lyrics;
};
struct ChainNotFound {
    bool incomplete = false;  // some provider failed or was backing off
};
struct ChainUnavailable {};  // nothing was asked

using ChainOutcome = std::variant<ChainFound, ChainNotFound, ChainUnavailable>;

// What the caching fallback gives: the stored result, or why there is none.
using CachedChainOutcome = std::variant<LyricsResult, ChainNotFound, ChainUnavailable>;

}  // namespace larkspin::lyrics

namespace larkspin::lyrics::online {

inline constexpr std::string_view kGeniusCookieVariable = "SYNCEDLYRICS_GENIUS_COOKIE";
inline constexpr std::string_view kNeteaseCookieVariable = "SYNCEDLYRICS_NETEASE_COOKIE";

// The artist name up to its first "; " (the whole name without one): the first of
// several joined artists, the one the services know the track by.
std::string_view first_artist(std::string_view artist_name);

// The title, then one space and the first artist, unless the artist is absent or
// blank.
std::string search_term(std::string_view title, const std::optional<std::string>& artist_name);

// The format a found text is stored with.
Format format_of(lyrics_search::TimingLevel timing);

// The one HTTP client of the lyrics search, kept by `services` for the whole
// process: built on the first call and handed out again after that; a build
// that fails ("lyrics client init failed: " and the cause) stores nothing, so
// the next call tries again.
tl::expected<lyrics_search::Client, AppError> lyrics_client(LyricsServices& services);

// One search over `providers` (Musixmatch dropped while switched off); the only
// caller of the search. Unavailable offline or with an empty list.
tl::expected<ChainOutcome, AppError> search_providers(LyricsServices& services,
                                                      std::vector<lyrics_search::Provider> providers,
                                                      const LyricsTrackContext& context,
                                                      const std::optional<std::string>& translation_language,
                                                      bool enhanced, lyrics_search::SyncMode sync_mode);

// LRCLIB, NetEase, Megalobiz and Genius, less the disabled and the backing-off ones.
tl::expected<ChainOutcome, AppError> fallback_chain(LyricsServices& services, db::Pool& pool,
                                                    const LyricsTrackContext& context);

// Musixmatch alone, word-timed lyrics wanted.
tl::expected<ChainOutcome, AppError> musixmatch_enhanced(LyricsServices& services, const LyricsTrackContext& context,
                                                         const std::optional<std::string>& translation_language);

// The fallback chain with what it finds stored; a failed chain is unavailable
// (so no miss is ever cached for it).
tl::expected<CachedChainOutcome, AppError> fallback_and_cache(LyricsServices& services, db::Pool& pool,
                                                              const LyricsTrackContext& context);

// The caching fallback, then (with `try_local`) the local sources, then a
// recorded miss: retried after a week when incomplete, kept for good otherwise.
tl::expected<std::optional<LyricsResult>, AppError> fallback_or_record_miss(LyricsServices& services, db::Pool& pool,
                                                                            const LyricsTrackContext& context,
                                                                            bool try_local);

// The same, but nothing found fails with `reason` and caches nothing.
tl::expected<LyricsResult, AppError> fallback_or_fail(std::string_view reason, LyricsServices& services, db::Pool& pool,
                                                      const LyricsTrackContext& context, bool try_local);

}  // namespace larkspin::lyrics::online
