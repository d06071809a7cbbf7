#pragma once
// The application settings of the online integrations: the biography source and
// language, the user's own Last.fm key and shared secret. Each read is one
// statement on the application pool; a failure is the database error. Blocking.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/preferences/setting_table.hpp"

namespace larkspin::db {
class Pool;
}
namespace larkspin::credential_store {
class ValueSeal;
}

namespace larkspin::integration {

inline constexpr std::string_view kBioSourceKey = preferences::setting::bio_source.key;
inline constexpr std::string_view kBioLanguageKey = preferences::setting::bio_language.key;
inline constexpr std::string_view kLastfmApiKeyKey = preferences::setting::lastfm_api_key.key;
inline constexpr std::string_view kLastfmApiSecretKey = preferences::setting::lastfm_api_secret.key;

enum class BioSource : std::uint8_t { Lastfm, TheAudioDb };

// "theaudiodb" or "lastfm", as stored in the cache rows.
std::string_view bio_source_text(BioSource source);

// TheAudioDB only for the exact text "theaudiodb"; Last.fm otherwise (unset too).
tl::expected<BioSource, AppError> read_bio_source(db::Pool& app_pool);

// Whether `text` is exactly one of "en", "fr", "de", "es", "it", "pt", "nl", "ru",
// "ja", "zh" (no trimming, no case folding).
bool is_bio_language(std::string_view text);

// The stored language when is_bio_language; "en" for anything else and when unset.
tl::expected<std::string, AppError> read_bio_language(db::Pool& app_pool);

// The stored key (untrimmed) when it is not blank; none otherwise. The program
// has no key of its own.
tl::expected<std::optional<std::string>, AppError> read_lastfm_api_key(db::Pool& app_pool);

// The shared secret, opened, when it is not blank; none otherwise. A value stored
// before sealing reads as it stands; a sealed one that no longer opens (its key
// gone) reads as none, so the user is asked for the secret again. The program has
// no secret of its own.
tl::expected<std::optional<std::string>, AppError> read_lastfm_api_secret(db::Pool& app_pool,
                                                                         credential_store::ValueSeal& seal);

// Seals and stores the secret as given; the caller trims and deletes a blank one.
tl::expected<void, AppError> write_lastfm_api_secret(db::Pool& app_pool, credential_store::ValueSeal& seal,
                                                     std::string_view secret);

}  // namespace larkspin::integration
