/*
 * Reads and writes three lyrics options as rows of the settings tables, the destination through
 * the application pool and the other two through the profile pool. Setters check a value against
 * its list before they write, while getters tolerate whatever is stored. Turning the LRCLIB
 * preference off, or clearing the translation language, deletes the row instead of storing an off
 * value, so a missing row is a normal state that the getters have to answer for.
 */
#include "app/lyrics/settings.hpp"

#include <algorithm>
#include <array>

#include "app/lyrics/provider_settings.hpp"
#include "app/preferences/setting_read.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/db/setting_upsert.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::lyrics::lyrics_settings {

namespace {

constexpr std::array<std::string_view, 3> kDestinations = {"tag", "sidecar", "db_only"};

// Exact comparison, letter case included. The size is a template parameter so that the destination
// list and the longer language list share it.
template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

tl::expected<void, AppError> delete_profile_setting(db::Pool& pool, std::string_view key) {
    auto done = preferences::delete_stored(pool, preferences::SettingScope::Profile, key);
    if (!done) return tl::unexpected(AppError(done.error()));
    return {};
}

tl::expected<std::optional<std::string>, AppError> profile_value(db::Pool& pool, std::string_view key) {
    return lyrics_providers::read_profile_setting(pool, key);
}

}  // namespace

tl::expected<std::string, AppError> set_default_destination(db::Pool& app_pool, const std::string& destination) {
    if (!listed(kDestinations, destination))
        return tl::unexpected(AppError::other("set_lyrics_default_destination: unsupported value '" + destination +
                                              "' (expected tag, sidecar, db_only)"));
    if (auto stored = db::upsert_app_setting(app_pool, kDefaultDestinationKey, destination, db::SettingType::String,
                                             clock::now_ms(), db::ExistingType::Replace);
        !stored)
        return tl::unexpected(AppError(stored.error()));
    return destination;
}

tl::expected<std::string, AppError> get_default_destination(db::Pool& app_pool) {
    auto value = preferences::read_setting(app_pool, preferences::setting::lyrics_default_destination);
    if (!value) return tl::unexpected(std::move(value.error()));
    // The value is still optional here, and an empty one equals neither text, so a missing row
    // falls through to "tag" just as a stored "TAG" or "cloud" does. The second dereference is
    // reached only when a text is present.
    if (*value == "sidecar" || *value == "db_only") return std::move(**value);
    return std::string("tag");
}

tl::expected<void, AppError> set_prefer_lrclib(db::Pool& profile_pool, bool enabled) {
    // Off is kept as no row, which read_prefer_lrclib reads as off.
    if (!enabled) return delete_profile_setting(profile_pool, kPreferLrclibKey);
    if (auto stored = db::upsert_profile_setting(profile_pool, kPreferLrclibKey, "true", "bool", clock::now_ms());
        !stored)
        return tl::unexpected(AppError(stored.error()));
    return {};
}

tl::expected<bool, AppError> read_prefer_lrclib(db::Pool& profile_pool) {
    return preferences::stored_switch(profile_pool, preferences::setting::lyrics_prefer_lrclib);
}

tl::expected<std::optional<std::string>, AppError> set_translation_lang(db::Pool& profile_pool,
                                                                        const std::optional<std::string>& lang) {
    // An absent language and a blank one both become an empty view and take the clearing path.
    // Otherwise this is a view into the caller's string, copied only for the answer.
    const std::string_view trimmed = lang ? text::trim_white_space(*lang) : std::string_view();
    if (trimmed.empty()) {
        if (auto gone = delete_profile_setting(profile_pool, kTranslationLangKey); !gone)
            return tl::unexpected(std::move(gone.error()));
        return std::optional<std::string>{};
    }
    // Tested after trimming: " en " is accepted and stored as "en", while "EN" is refused and
    // leaves the earlier row in place.
    if (!listed(kTranslationLanguages, trimmed))
        return tl::unexpected(
            AppError::other("set_lyrics_translation_lang: unsupported language '" + std::string(trimmed) + "'"));
    if (auto stored = db::upsert_profile_setting(profile_pool, kTranslationLangKey, trimmed, "string", clock::now_ms());
        !stored)
        return tl::unexpected(AppError(stored.error()));
    return std::optional<std::string>(std::string(trimmed));
}

tl::expected<std::optional<std::string>, AppError> read_translation_lang(db::Pool& profile_pool) {
    auto value = profile_value(profile_pool, kTranslationLangKey);
    if (!value) return tl::unexpected(std::move(value.error()));
    // Trimming serves only the blank test. The stored text is not checked against the language
    // list, so callers may receive a value that the setter would refuse.
    if (!*value || text::trim_white_space(**value).empty()) return std::optional<std::string>{};
    return std::move(*value);
}

}  // namespace larkspin::lyrics::lyrics_settings
