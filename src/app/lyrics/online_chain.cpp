/*
 * Searches the online providers and decides what the cache should remember of it. search_providers
 * makes the request and reports a find, a miss or that nobody could be asked; fallback_chain and
 * musixmatch_enhanced choose the providers for it. fallback_and_cache stores a find, and its two
 * callers differ in the ending: fallback_or_record_miss may store an empty row, fallback_or_fail
 * returns the caller's reason as an error. Both try the local sources before giving up if asked
 * to.
 */
#include "app/lyrics/online_chain.hpp"

#include <algorithm>
#include <cstdlib>

#include "app/lyrics/cache.hpp"
#include "app/lyrics/local_sources.hpp"
#include "app/lyrics/provider_health.hpp"
#include "app/lyrics/provider_settings.hpp"
#include "app/lyrics/services.hpp"
#include "app/preferences/offline.hpp"
#include "app/state/musixmatch.hpp"
#include "core/base/clock.hpp"
#include "core/base/utf8_valid.hpp"
#include "core/logging/log.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::lyrics::online {

namespace {

using lyrics_search::Provider;

constexpr std::string_view kOnlineLogTarget = "larkspin_lib::commands::lyrics::online";
constexpr std::string_view kArtistSeparator = "; ";

std::optional<std::string> cookie_from_environment(std::string_view variable) {
    const char* value = std::getenv(std::string(variable).c_str());
    // A value that is not valid UTF-8 is treated like an unset variable.
    if (value == nullptr || !base::is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

bool contains(const std::vector<Provider>& providers, Provider provider) {
    return std::find(providers.begin(), providers.end(), provider) != providers.end();
}

// Failure of all the providers asked is reported through the two output arguments, which are set
// only in that case. The ChainUnavailable returned with them is then replaced by an error in
// search_providers.
ChainOutcome outcome_of(lyrics_search::SearchOutcome outcome, bool& failed_everywhere, std::string& failure_message) {
    if (outcome.found) return ChainFound{std::move(*outcome.found)};
    if (outcome.answered.empty()) {
        if (outcome.failures.empty()) return ChainUnavailable{};
        // Only the last failure goes into the message; search_providers has recorded each one for
        // the provider's health.
        const auto& last = outcome.failures.back();
        failed_everywhere = true;
        failure_message = "external lyrics search failed: " + std::string(lyrics_search::as_str(last.provider)) + ": " +
                          lyrics_providers::failure_text(last.error);
        return ChainUnavailable{};
    }
    // At least one provider answered, so this is a real miss. It is incomplete if another failed:
    // with one empty answer and one failure, the failed provider might still have the lyrics.
    return ChainNotFound{!outcome.failures.empty()};
}

// The found lyrics stored, or the chain's reason for having none.
tl::expected<std::optional<LyricsResult>, AppError> after_local_fallback(db::Pool& pool,
                                                                         const LyricsTrackContext& context,
                                                                         bool try_local) {
    if (!try_local) return std::optional<LyricsResult>{};
    return lyrics_local::find_local_lyrics(pool, context);
}

}  // namespace

std::string_view first_artist(std::string_view artist_name) {
    // Without a separator find gives npos and substr returns the whole name; "A; B" gives "A". The
    // result is a view into the argument and must not outlive it.
    return artist_name.substr(0, artist_name.find(kArtistSeparator));
}

std::string search_term(std::string_view title, const std::optional<std::string>& artist_name) {
    // A blank artist is left out, since it would only add spaces to the term. Title "Song" with
    // artist "A; B" gives "Song A".
    if (!artist_name || text::trim_white_space(*artist_name).empty()) return std::string(title);
    return std::string(title) + " " + std::string(first_artist(*artist_name));
}

Format format_of(lyrics_search::TimingLevel timing) {
    switch (timing) {
        case lyrics_search::TimingLevel::Plain:
            return Format::Plain;
        case lyrics_search::TimingLevel::LineSynced:
            return Format::Lrc;
        case lyrics_search::TimingLevel::WordSynced:
            return Format::EnhancedLrc;
    }
    // Reached only by a value outside the enumerators; such lyrics count as untimed.
    return Format::Plain;
}

tl::expected<lyrics_search::Client, AppError> lyrics_client(LyricsServices& services) {
    auto client = services.http_client();
    if (!client) return tl::unexpected(AppError::other(std::move(client.error())));
    return std::move(*client);
}

// The common gate to the providers: offline mode and the Musixmatch switch are applied here, so
// its callers need not check them.
tl::expected<ChainOutcome, AppError> search_providers(LyricsServices& services, std::vector<Provider> providers,
                                                      const LyricsTrackContext& context,
                                                      const std::optional<std::string>& translation_language,
                                                      bool enhanced, lyrics_search::SyncMode sync_mode) {
    if (offline::is_offline()) return ChainUnavailable{};
    if (!musixmatch::is_enabled()) std::erase(providers, Provider::Musixmatch);
    // Tested after the erase, because a request for Musixmatch alone is empty once Musixmatch is
    // switched off.
    if (providers.empty()) return ChainUnavailable{};

    lyrics_search::SearchRequest request;
    // The language is passed on only when Musixmatch is among the providers; otherwise the request
    // has none.
    if (contains(providers, Provider::Musixmatch)) request.translation_language = translation_language;
    request.term = search_term(context.title, context.artist_name);
    request.providers = std::move(providers);
    request.genius_cookie = cookie_from_environment(kGeniusCookieVariable);
    request.netease_cookie = cookie_from_environment(kNeteaseCookieVariable);
    request.enhanced = enhanced;
    request.sync_mode = sync_mode;
    auto client = lyrics_client(services);
    if (!client) return tl::unexpected(std::move(client.error()));

    auto outcome = lyrics_search::search(*client, request);
    // Answers and failures are recorded before outcome is moved from below. An answer counts for a
    // provider's health even if it held no lyrics.
    for (const auto provider : outcome.answered) lyrics_providers::record_answer(provider);
    for (const auto& failure : outcome.failures) lyrics_providers::record_failure(failure.provider, failure.error);

    bool failed_everywhere = false;
    std::string failure_message;
    auto chain = outcome_of(std::move(outcome), failed_everywhere, failure_message);
    if (failed_everywhere) return tl::unexpected(AppError::other(std::move(failure_message)));
    return chain;
}

tl::expected<ChainOutcome, AppError> fallback_chain(LyricsServices& services, db::Pool& pool,
                                                    const LyricsTrackContext& context) {
    auto setting = lyrics_providers::read_profile_setting(pool, lyrics_providers::kDisabledProvidersKey);
    if (!setting) return tl::unexpected(std::move(setting.error()));
    // Providers the user disabled are dropped altogether and do not make a miss incomplete, unlike
    // those that are backing off.
    const auto disabled = lyrics_providers::parse_disabled_providers(*setting);
    std::vector<Provider> enabled;
    for (const auto provider : {Provider::Lrclib, Provider::NetEase, Provider::Megalobiz, Provider::Genius}) {
        if (!contains(disabled, provider)) enabled.push_back(provider);
    }
    // If all the enabled providers are backing off, ready is empty and the search reports
    // ChainUnavailable, so no miss is recorded.
    auto [backing_off, ready] = lyrics_providers::split_backing_off(enabled);
    auto outcome = search_providers(services, std::move(ready), context, std::nullopt, false,
                                    lyrics_search::SyncMode::PreferSynced);
    if (outcome) {
        // A provider skipped for its backoff was not heard, so the miss is marked incomplete even
        // if those asked all answered.
        if (auto* miss = std::get_if<ChainNotFound>(&*outcome))
            miss->incomplete = miss->incomplete || !backing_off.empty();
    }
    return outcome;
}

tl::expected<ChainOutcome, AppError> musixmatch_enhanced(LyricsServices& services, const LyricsTrackContext& context,
                                                         const std::optional<std::string>& translation_language) {
    // Checked here because search_providers does not look at the backoff itself.
    if (lyrics_providers::is_backing_off(Provider::Musixmatch)) return ChainUnavailable{};
    return search_providers(services, {Provider::Musixmatch}, context, translation_language, true,
                            lyrics_search::SyncMode::SyncedOnly);
}

tl::expected<CachedChainOutcome, AppError> fallback_and_cache(LyricsServices& services, db::Pool& pool,
                                                              const LyricsTrackContext& context) {
    auto outcome = fallback_chain(services, pool, context);
    if (!outcome) {
        log::debug(kOnlineLogTarget, "external fallback chain failed; not caching a miss",
                   {{"err", outcome.error().to_string()}});
        // A failed chain is reported as unavailable rather than as an error, so the callers still
        // try the local sources. Only a failure to store a find comes back as an error.
        return ChainUnavailable{};
    }
    // Passed on unstored, with its incomplete flag; whether to record it is left to the caller.
    if (auto* miss = std::get_if<ChainNotFound>(&*outcome)) return *miss;
    if (std::holds_alternative<ChainUnavailable>(*outcome)) return ChainUnavailable{};
    auto& found = std::get<ChainFound>(*outcome).lyrics;
    auto stored = lyrics_cache::store_provider_result(pool, context.track_id, context.file_hash, found.text,
                                                      format_of(found.timing), lyrics_search::as_str(found.provider));
    if (!stored) return tl::unexpected(std::move(stored.error()));
    return std::move(*stored);
}

// For use after LRCLIB has answered without usable lyrics. The miss is stored only when the chain
// was really asked and the local search, if wanted, found nothing.
tl::expected<std::optional<LyricsResult>, AppError> fallback_or_record_miss(LyricsServices& services, db::Pool& pool,
                                                                            const LyricsTrackContext& context,
                                                                            bool try_local) {
    auto chain = fallback_and_cache(services, pool, context);
    if (!chain) return tl::unexpected(std::move(chain.error()));
    if (auto* result = std::get_if<LyricsResult>(&*chain)) return std::move(*result);
    auto local = after_local_fallback(pool, context, try_local);
    if (!local || *local) return local;
    const auto* miss = std::get_if<ChainNotFound>(&*chain);
    // The chain was unavailable, so nothing proves that the lyrics do not exist and the cache
    // stays as it is.
    if (miss == nullptr) return std::optional<LyricsResult>{};
    // An incomplete miss gets a time to retry, kPartialMissRetryMs from now; a complete one is
    // stored without such a time.
    const std::optional<std::int64_t> retry_after =
        miss->incomplete ? std::optional<std::int64_t>(clock::now_ms() + kPartialMissRetryMs) : std::nullopt;
    if (auto stored = lyrics_cache::store_with_retry(retry_after, pool, context.file_hash, "", Format::Plain,
                                                     LyricsSource::Api, std::nullopt);
        !stored)
        return tl::unexpected(std::move(stored.error()));
    return lyrics_cache::stored_result(context.track_id, "", Format::Plain, LyricsSource::Api, std::nullopt);
}

// For use when LRCLIB itself could not be asked or failed. It stores no miss, as LRCLIB might have
// had the lyrics.
tl::expected<LyricsResult, AppError> fallback_or_fail(std::string_view reason, LyricsServices& services, db::Pool& pool,
                                                      const LyricsTrackContext& context, bool try_local) {
    auto chain = fallback_and_cache(services, pool, context);
    if (!chain) return tl::unexpected(std::move(chain.error()));
    if (auto* result = std::get_if<LyricsResult>(&*chain)) return std::move(*result);
    auto local = after_local_fallback(pool, context, try_local);
    if (!local) return tl::unexpected(std::move(local.error()));
    if (*local) return std::move(**local);
    // The reason describes the LRCLIB failure that led here; the chain's own error was only
    // logged.
    return tl::unexpected(AppError::other(std::string(reason)));
}

}  // namespace larkspin::lyrics::online
