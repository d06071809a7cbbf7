#pragma once
// The application settings artist enrichment follows: the biography source and
// language, and the user's own Last.fm key. Each read is one statement on the
// application pool; a failure is the database error. Blocking.
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::integration {

enum class BioSource : std::uint8_t { Lastfm, TheAudioDb };

// "theaudiodb" or "lastfm", as stored in the cache rows.
std::string_view bio_source_text(BioSource source);

// TheAudioDB only for the exact text "theaudiodb"; Last.fm otherwise (unset too).
tl::expected<BioSource, AppError> read_bio_source(db::Pool& app_pool);

// One of "en", "fr", "de", "es", "it", "pt", "nl", "ru", "ja", "zh"; "en" for
// anything else and when unset.
tl::expected<std::string, AppError> read_bio_language(db::Pool& app_pool);

// The stored key (untrimmed) when it is not blank; none otherwise. The program
// has no key of its own.
tl::expected<std::optional<std::string>, AppError> read_lastfm_api_key(db::Pool& app_pool);

}  // namespace larkspin::integration
