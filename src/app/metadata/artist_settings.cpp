/*
 * Each reader here makes one read_app_setting call, hands a database error on unchanged and turns
 * an unset or unknown value into a fallback. Callers therefore handle errors only for the read
 * itself, not for odd stored text.
 */
#include "app/metadata/artist_settings.hpp"

#include <array>
#include <string_view>

#include "app/preferences/app_settings.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::integration {
namespace {

constexpr std::string_view kBioSourceKey = "metadata.bio_source";
constexpr std::string_view kBioLanguageKey = "metadata.bio_language";
constexpr std::string_view kLastfmApiKeyKey = "app.lastfm_api_key";
constexpr std::array<std::string_view, 10> kBioLanguages = {"en", "fr", "de", "es", "it", "pt", "nl", "ru", "ja", "zh"};

}  // namespace

std::string_view bio_source_text(BioSource source) {
    return source == BioSource::TheAudioDb ? "theaudiodb" : "lastfm";
}

tl::expected<BioSource, AppError> read_bio_source(db::Pool& app_pool) {
    auto stored = preferences::read_app_setting(app_pool, kBioSourceKey);
    if (!stored) return tl::unexpected(std::move(stored.error()));
    // An empty optional compares unequal to any text, so an unset value needs no test of its own.
    // The match is exact: "TheAudioDB" gives Last.fm.
    return *stored == "theaudiodb" ? BioSource::TheAudioDb : BioSource::Lastfm;
}

tl::expected<std::string, AppError> read_bio_language(db::Pool& app_pool) {
    auto stored = preferences::read_app_setting(app_pool, kBioLanguageKey);
    if (!stored) return tl::unexpected(std::move(stored.error()));
    // Whole, case-sensitive matches only: "fr" gives "fr", while "FR" and "fr-CA" fall through to
    // "en".
    for (const auto language : kBioLanguages)
        if (*stored == language) return std::string(language);
    return std::string("en");
}

tl::expected<std::optional<std::string>, AppError> read_lastfm_api_key(db::Pool& app_pool) {
    auto stored = preferences::read_app_setting(app_pool, kLastfmApiKeyKey);
    if (!stored) return tl::unexpected(std::move(stored.error()));
    // The unset test must come first, because **stored is undefined on an empty optional.
    if (!*stored || text::trim_white_space(**stored).empty()) return std::optional<std::string>{};
    return std::move(*stored);
}

}  // namespace larkspin::integration
