/*
 * Reads each integration setting through read_app_setting and turns the stored text into a value
 * callers can use: unset or unrecognised text becomes a default or none, and a failed read goes up
 * as an error. The API key is handled as plain text, while the shared secret passes through the
 * given ValueSeal, sealed on write and opened on read. No state is kept here between calls.
 */
#include "app/scrobbler/integration_settings.hpp"

#include <array>

#include "app/preferences/app_settings.hpp"
#include "core/text/unicode_space.hpp"
#include "platform/credential_store/value_seal.hpp"

namespace larkspin::integration {
namespace {

constexpr std::array<std::string_view, 10> kBioLanguages = {"en", "fr", "de", "es", "it", "pt", "nl", "ru", "ja", "zh"};

bool blank(std::string_view text) { return text::trim_white_space(text).empty(); }

}  // namespace

std::string_view bio_source_text(BioSource source) {
    return source == BioSource::TheAudioDb ? "theaudiodb" : "lastfm";
}

tl::expected<BioSource, AppError> read_bio_source(db::Pool& app_pool) {
    auto stored = preferences::read_app_setting(app_pool, kBioSourceKey);
    if (!stored) return tl::unexpected(std::move(stored.error()));
    // *stored is itself an optional, and an empty one compares unequal to the text, so an unset
    // source falls to Last.fm without a check of its own.
    return *stored == "theaudiodb" ? BioSource::TheAudioDb : BioSource::Lastfm;
}

bool is_bio_language(std::string_view text) {
    for (const auto language : kBioLanguages)
        if (text == language) return true;
    return false;
}

tl::expected<std::string, AppError> read_bio_language(db::Pool& app_pool) {
    auto stored = preferences::read_app_setting(app_pool, kBioLanguageKey);
    if (!stored) return tl::unexpected(std::move(stored.error()));
    if (*stored && is_bio_language(**stored)) return std::move(**stored);
    return std::string("en");
}

tl::expected<std::optional<std::string>, AppError> read_lastfm_api_key(db::Pool& app_pool) {
    auto stored = preferences::read_app_setting(app_pool, kLastfmApiKeyKey);
    if (!stored) return tl::unexpected(std::move(stored.error()));
    // Blankness is only tested here: a key stored with spaces around it is returned with them.
    if (!*stored || blank(**stored)) return std::optional<std::string>{};
    return std::move(*stored);
}

tl::expected<std::optional<std::string>, AppError> read_lastfm_api_secret(db::Pool& app_pool,
                                                                         credential_store::ValueSeal& seal) {
    auto stored = preferences::read_app_setting(app_pool, kLastfmApiSecretKey);
    if (!stored) return tl::unexpected(std::move(stored.error()));
    if (!*stored) return std::optional<std::string>{};
    auto plain = seal.open(**stored);
    if (!plain) {
        // Only Unopenable reads as no secret. The other kinds go up as errors, so that a fault in
        // the store is not mistaken for a secret that was never entered.
        if (plain.error().kind == credential_store::CredentialError::Kind::Unopenable) return std::optional<std::string>{};
        return tl::unexpected(AppError::other(plain.error().message));
    }
    // This test has to follow the opening, because the sealed form does not show whether the text
    // inside is blank.
    if (blank(*plain)) return std::optional<std::string>{};
    return std::optional<std::string>(std::move(*plain));
}

tl::expected<void, AppError> write_lastfm_api_secret(db::Pool& app_pool, credential_store::ValueSeal& seal,
                                                     std::string_view secret) {
    auto sealed = seal.seal(secret);
    if (!sealed) return tl::unexpected(AppError::other(sealed.error().message));
    return preferences::upsert_app_setting(app_pool, kLastfmApiSecretKey, *sealed, preferences::SettingType::String);
}

}  // namespace larkspin::integration
