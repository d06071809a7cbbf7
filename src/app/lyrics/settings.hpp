#pragma once
// The lyrics options with their own commands: the default destination of saved
// and fetched lyrics (application-wide), the LRCLIB preference and the language
// of Musixmatch translations (both per profile). Blocking database work.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/preferences/setting_table.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::lyrics::lyrics_settings {

inline constexpr std::string_view kDefaultDestinationKey = preferences::setting::lyrics_default_destination.key;
inline constexpr std::string_view kPreferLrclibKey = preferences::setting::lyrics_prefer_lrclib.key;
inline constexpr std::string_view kTranslationLangKey = preferences::setting::lyrics_translation_lang.key;

// The languages Musixmatch translates into, compared exactly (letter case too).
inline constexpr std::array<std::string_view, 16> kTranslationLanguages = {
    "zh-CN", "zh-TW", "en", "es", "de", "it", "nl", "pt", "ru", "tr", "id", "ja", "ko", "ar", "hi", "fr"};

// "tag", "sidecar" or "db_only"; anything else is refused and nothing is written.
tl::expected<std::string, AppError> set_default_destination(db::Pool& app_pool, const std::string& destination);
// "sidecar" and "db_only" as stored; anything else and no row read as "tag".
tl::expected<std::string, AppError> get_default_destination(db::Pool& app_pool);

tl::expected<void, AppError> set_prefer_lrclib(db::Pool& profile_pool, bool enabled);
// On for the stored texts "true" and "1".
tl::expected<bool, AppError> read_prefer_lrclib(db::Pool& profile_pool);

// Trimmed; absent or blank clears the setting (none answered); a language outside
// the translation list is refused.
tl::expected<std::optional<std::string>, AppError> set_translation_lang(db::Pool& profile_pool,
                                                                        const std::optional<std::string>& lang);
// None without a row or for a blank value; otherwise the stored text unchanged.
tl::expected<std::optional<std::string>, AppError> read_translation_lang(db::Pool& profile_pool);

}  // namespace larkspin::lyrics::lyrics_settings
