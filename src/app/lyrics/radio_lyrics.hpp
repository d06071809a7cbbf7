#pragma once
// Lyrics for a song known only by its announced artist and title (internet
// radio, files from outside the library): cached in the application database
// under a key of the two, shared by every profile, and otherwise asked of the
// online fallback chain. A found text and a definite miss are cached for good;
// an incomplete miss or a failed search is not. Blocking (database and HTTP).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/lyrics/lyrics_result.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::lyrics {
class LyricsServices;
}

namespace larkspin::lyrics::radio {

// BLAKE3 (64 lower-case hex digits) of the trimmed, fully lower-cased artist,
// one 0x1F byte and the trimmed, fully lower-cased title.
std::string artist_title_key(std::string_view artist, std::string_view title);

// Upserts the song's row (source "api", now as fetched_at) and drops its
// associated documents, in one transaction. Empty content records a miss.
tl::expected<void, AppError> store_radio_lyrics(db::Pool& pool, std::string_view key, std::string_view artist,
                                                std::string_view title, std::string_view content, Format format,
                                                std::optional<std::string_view> provider);

// None for a blank artist or title (nothing is read), a cached miss, offline
// mode without a cached row, or a search that found nothing; `track_id` only
// fills the answer.
tl::expected<std::optional<LyricsResult>, AppError> find_radio_lyrics(LyricsServices& services, db::Pool& pool,
                                                                      std::string_view artist, std::string_view title,
                                                                      std::int64_t track_id);

}  // namespace larkspin::lyrics::radio
