/*
 * Looks up one track's lyrics source by source until one answers. fetch_track_lyrics asks the
 * cache, the local sources and the plug-ins, then hands over to fetch_online_lyrics, which tries
 * Musixmatch and, through ask_lrclib, LRCLIB and the fallback chain. The prefer_lrclib flag
 * travels down with the call: when it is set the local search has been put off, and the online
 * steps must run it at their dead ends. refetch_track_lyrics deletes the cached row first, since
 * the cache would otherwise answer.
 */
#include "app/lyrics/fetch.hpp"

#include <algorithm>

#include "app/lyrics/cache.hpp"
#include "app/lyrics/local_sources.hpp"
#include "app/lyrics/online_chain.hpp"
#include "app/lyrics/plugin_lyrics.hpp"
#include "app/lyrics/provider_settings.hpp"
#include "app/lyrics/services.hpp"
#include "app/lyrics/settings.hpp"
#include "app/preferences/offline.hpp"
#include "core/db/pool.hpp"
#include "core/logging/log.hpp"
#include "core/lyrics/lyrics_format.hpp"
#include "core/lyrics_search/lrclib_backoff.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::lyrics::lyrics_fetch {

namespace {

using Found = tl::expected<std::optional<LyricsResult>, AppError>;

constexpr std::string_view kFetchLogTarget = "larkspin_lib::commands::lyrics::fetch";
constexpr std::string_view kDeleteCachedRow = "DELETE FROM app.lyrics WHERE file_hash = ?";

// Judges by format and content together, and decides below whether an answer ends the search or is
// only held as a fallback.
bool has_timing(const LyricsResult& result) { return lyrics_format::has_timing(result.format, result.content); }

// The local search for dead ends of the online part. Without prefer_lrclib, fetch_track_lyrics has
// already searched the tags and files and found nothing, so they are not read a second time.
Found local_or_null(db::Pool& pool, const LyricsTrackContext& context, bool prefer_lrclib) {
    if (!prefer_lrclib) return std::optional<LyricsResult>{};
    return lyrics_local::find_local_lyrics(pool, context);
}

// Lifts a result that cannot be empty into Found, so that callers of fallback_or_fail can return
// it directly; an error passes through unchanged.
Found as_found(tl::expected<LyricsResult, AppError> result) {
    if (!result) return tl::unexpected(std::move(result.error()));
    return std::optional<LyricsResult>(std::move(*result));
}

// Turns an LRCLIB record into a cached answer. An instrumental record becomes an empty document,
// synced text wins over plain text, and a record with neither counts as a miss and goes on to the
// fallback chain.
Found store_lrclib_record(db::Pool& pool, const LyricsTrackContext& context, bool prefer_lrclib,
                          const lyrics_search::LrclibResponse& record, LyricsServices& services) {
    constexpr std::string_view kLrclib = "lrclib";
    // An absent flag counts as not instrumental.
    if (record.instrumental.value_or(false)) {
        if (prefer_lrclib) {
            auto local = lyrics_local::find_local_lyrics(pool, context);
            // Returns on an error as well as on a hit; only a search that worked and found nothing
            // falls through to the empty row.
            if (!local || *local) return local;
        }
        // The empty content is stored under the provider name, which sets this row apart from the
        // miss of fallback_or_record_miss, stored with no provider.
        if (auto stored = lyrics_cache::store(pool, context.file_hash, "", Format::Plain, LyricsSource::Api, kLrclib);
            !stored)
            return tl::unexpected(std::move(stored.error()));
        return lyrics_cache::stored_result(context.track_id, "", Format::Plain, LyricsSource::Api, kLrclib);
    }
    // Trimming serves the test only: a text of blanks and line breaks is refused, while a usable
    // one is stored with its white space intact.
    const auto usable = [](const std::optional<std::string>& text) {
        return text && !text::trim_white_space(*text).empty();
    };
    // Points into record, which outlives it, so the text is not copied before it is stored.
    const std::optional<std::string>* text = nullptr;
    Format format = Format::Plain;
    if (usable(record.synced_lyrics)) {
        text = &record.synced_lyrics;
        format = Format::Lrc;
    } else if (usable(record.plain_lyrics)) {
        text = &record.plain_lyrics;
    }
    if (text == nullptr) return online::fallback_or_record_miss(services, pool, context, prefer_lrclib);
    if (auto stored = lyrics_cache::store(pool, context.file_hash, **text, format, LyricsSource::Api, kLrclib); !stored)
        return tl::unexpected(std::move(stored.error()));
    return lyrics_cache::stored_result(context.track_id, **text, format, LyricsSource::Api, kLrclib);
}

// Requires context.artist_name to be set, as it is dereferenced at once; fetch_online_lyrics turns
// away tracks without an artist before calling.
Found ask_lrclib(const LyricsLookup& lookup, db::Pool& pool, const LyricsTrackContext& context, bool prefer_lrclib) {
    const std::string_view artist = online::first_artist(*context.artist_name);
    // During a backoff the direct request is skipped. The chain may still find something, and if
    // it does not, fallback_or_fail answers with an error and records no miss, so a later lookup
    // is not stopped by an empty row.
    if (lyrics_search::lrclib_backoff::active())
        return as_found(online::fallback_or_fail(kLrclibUnreachable, lookup.services, pool, context, prefer_lrclib));

    const lyrics_search::LrclibClient client(lookup.services.lrclib());
    std::optional<std::string_view> album;
    if (context.album_title) album = *context.album_title;
    const auto answer = client.get(artist, context.title, album, lrclib_duration_secs(context.duration_ms));
    // Recorded before the branches below, so failures reach the backoff as well as answers. An
    // answer that yields no outcome leaves the backoff as it was.
    if (const auto outcome = lyrics_search::lrclib_outcome(answer)) lyrics_search::lrclib_backoff::record(*outcome);
    if (!answer) {
        log::warn(kFetchLogTarget, "LRCLIB fetch failed", {{"error", answer.error().display()}});
        return as_found(online::fallback_or_fail("LRCLIB request failed: " + answer.error().display(), lookup.services,
                                                 pool, context, prefer_lrclib));
    }
    // LRCLIB answered but has no such track. Unlike the failure above, this may be recorded as a
    // miss.
    if (!*answer) return online::fallback_or_record_miss(lookup.services, pool, context, prefer_lrclib);
    return store_lrclib_record(pool, context, prefer_lrclib, **answer, lookup.services);
}

// Step 6: whether the track's genre keeps it from plug-ins and online services.
tl::expected<bool, AppError> is_excluded(db::Pool& pool, std::int64_t track_id) {
    auto entries = lyrics_providers::excluded_genres(pool);
    if (!entries) return tl::unexpected(std::move(entries.error()));
    // With no excluded genres the track's own genres need not be read.
    if (entries->empty()) return false;
    auto genres = lyrics_providers::track_genres(pool, track_id);
    if (!genres) return tl::unexpected(std::move(genres.error()));
    return lyrics_providers::first_excluded_genre(*genres, *entries).has_value();
}

// Asks one provider the user named. It goes straight to search_providers, so the disabled list and
// the backoff test of fallback_chain do not apply here.
Found refetch_from_provider(const LyricsLookup& lookup, db::Pool& pool, std::int64_t track_id,
                            const std::string& name) {
    const auto provider = lyrics_search::from_name(name);
    if (!provider) return tl::unexpected(AppError::other("unknown lyrics provider: " + name));
    auto context = lyrics_model::track_context(pool, track_id);
    if (!context) return tl::unexpected(AppError(context.error()));
    if (!*context) return std::optional<LyricsResult>{};
    // A failed read of the language is treated like no language set: the lyrics matter more than
    // their translation.
    auto language = lyrics_settings::read_translation_lang(pool);
    auto outcome =
        online::search_providers(lookup.services, {*provider}, **context, language ? *language : std::nullopt, true,
                                 lyrics_search::SyncMode::PreferSynced);
    if (!outcome) return tl::unexpected(std::move(outcome.error()));
    const std::string_view provider_name = lyrics_search::as_str(*provider);
    if (auto* found = std::get_if<ChainFound>(&*outcome)) {
        return as_found(lyrics_cache::store_provider_result(pool, track_id, (*context)->file_hash, found->lyrics.text,
                                                            online::format_of(found->lyrics.timing), provider_name));
    }
    // The provider was not asked at all, for example when offline or with Musixmatch switched off,
    // so no miss is stored for it.
    if (std::holds_alternative<ChainUnavailable>(*outcome)) return std::optional<LyricsResult>{};
    // The provider answered and has nothing: an empty row under its name records that.
    if (auto stored =
            lyrics_cache::store(pool, (*context)->file_hash, "", Format::Plain, LyricsSource::Api, provider_name);
        !stored)
        return tl::unexpected(std::move(stored.error()));
    return lyrics_cache::stored_result(track_id, "", Format::Plain, LyricsSource::Api, provider_name);
}

}  // namespace

std::uint64_t lrclib_duration_secs(std::int64_t duration_ms) {
    // Adding 999 before the division rounds up: 200000 ms gives 200, 200001 ms gives 201. Negative
    // durations are raised to 0 first, as the cast to unsigned would turn them into huge numbers.
    return static_cast<std::uint64_t>((std::max<std::int64_t>(duration_ms, 0) + 999) / 1000);
}

Found fetch_online_lyrics(const LyricsLookup& lookup, db::Pool& pool, const LyricsTrackContext& context,
                          bool prefer_lrclib) {
    if (offline::is_offline()) return local_or_null(pool, context, prefer_lrclib);
    std::optional<std::string> language;
    // A failure here is logged and the search goes on with no language.
    if (auto read = lyrics_settings::read_translation_lang(pool)) {
        language = std::move(*read);
    } else {
        log::warn(kFetchLogTarget, "read_translation_lang failed; serving untranslated lyrics",
                  {{"err", read.error().to_string()}});
    }
    // Musixmatch is taken here only for word-timed lyrics. A failure, a miss or a find with
    // coarser timing all fall through to LRCLIB.
    auto musixmatch = online::musixmatch_enhanced(lookup.services, context, language);
    if (!musixmatch) {
        log::debug(kFetchLogTarget, "Musixmatch enhanced lookup failed", {{"err", musixmatch.error().to_string()}});
    } else if (auto* found = std::get_if<ChainFound>(&*musixmatch);
               found && online::format_of(found->lyrics.timing) == Format::EnhancedLrc) {
        return as_found(lyrics_cache::store_provider_result(pool, context.track_id, context.file_hash,
                                                            found->lyrics.text, Format::EnhancedLrc,
                                                            lyrics_search::as_str(found->lyrics.provider)));
    }
    // Offline mode is checked again because it may have been switched on during the Musixmatch
    // lookup. The artist check guards the dereference in ask_lrclib.
    if (offline::is_offline() || !context.artist_name) return local_or_null(pool, context, prefer_lrclib);
    return ask_lrclib(lookup, pool, context, prefer_lrclib);
}

Found fetch_track_lyrics(const LyricsLookup& lookup, db::Pool& pool, std::int64_t track_id,
                         bool ignore_excluded_genres) {
    auto cached = lyrics_local::cached_or_sidecar(pool, track_id);
    // A recorded miss is a result too, with empty content, so it ends the lookup here just like a
    // hit.
    if (!cached || *cached) return cached;
    auto context = lyrics_model::track_context(pool, track_id);
    if (!context) return tl::unexpected(AppError(context.error()));
    if (!*context) return std::optional<LyricsResult>{};
    auto prefer_lrclib = lyrics_settings::read_prefer_lrclib(pool);
    if (!prefer_lrclib) return tl::unexpected(std::move(prefer_lrclib.error()));
    // By default the user's own lyrics come before the network. With prefer_lrclib they are left
    // to the later steps, which receive the flag for that purpose.
    if (!*prefer_lrclib) {
        auto local = lyrics_local::find_local_lyrics(pool, **context);
        if (!local || *local) return local;
    }
    if (!ignore_excluded_genres) {
        auto excluded = is_excluded(pool, track_id);
        if (!excluded) return tl::unexpected(std::move(excluded.error()));
        // An excluded track gets no further than this, but a local search that was put off is
        // still made.
        if (*excluded) return local_or_null(pool, **context, *prefer_lrclib);
    }

    // Holds a plug-in answer without timing while the online sources get a chance to supply a
    // timed one.
    std::optional<plugin_lyrics::PluginLyricsOutcome> untimed;
    if (!offline::is_offline()) {
        auto plugin = plugin_lyrics::lookup(lookup.plugin_calls, pool, **context, std::nullopt);
        if (!plugin) return tl::unexpected(std::move(plugin.error()));
        if (*plugin) {
            // Timed lyrics from a plug-in end the search; the online sources are not asked.
            if (has_timing((*plugin)->saved)) return std::move((*plugin)->saved);
            untimed = std::move(*plugin);
        }
    }
    auto online_result = fetch_online_lyrics(lookup, pool, **context, *prefer_lrclib);
    if (!untimed) return online_result;
    // Only timed online lyrics displace the held plug-in answer. An untimed text, a miss and an
    // error all lose to it.
    if (online_result && *online_result && has_timing(**online_result)) return online_result;
    if (!online_result)
        log::debug(kFetchLogTarget, "no synced lyrics after an unsynced plugin answer",
                   {{"err", online_result.error().to_string()}});
    // The online step may have stored its own untimed text or an empty miss under the same hash,
    // so the plug-in's answer is stored again to make the cache agree with what is returned.
    auto stored =
        plugin_lyrics::store_answer(pool, (*context)->file_hash, untimed->plugin_id, track_id, untimed->answer);
    if (!stored) return tl::unexpected(std::move(stored.error()));
    // The answer was accepted once; should its store now find nothing to keep,
    // the result it gave stands.
    if (!*stored) return std::move(untimed->saved);
    return stored;
}

Found refetch_track_lyrics(const LyricsLookup& lookup, db::Pool& pool, std::int64_t track_id,
                           const std::optional<std::string>& provider) {
    auto hash = lyrics_model::track_hash(pool, track_id);
    if (!hash) return tl::unexpected(AppError(hash.error()));
    if (!*hash) return std::optional<LyricsResult>{};
    // This must come before the search, because fetch_track_lyrics would return the old row. The
    // row is not put back when the search then fails or finds nothing.
    if (auto gone =
            pool.with_connection([&](db::SqliteConnection& conn) { return conn.execute(kDeleteCachedRow, **hash); });
        !gone)
        return tl::unexpected(AppError(gone.error()));
    if (!provider) return fetch_track_lyrics(lookup, pool, track_id, true);

    constexpr std::string_view kPluginPrefix = plugin_lyrics::kProviderPrefix;
    // The rest of the string after the prefix is the plug-in's id: "plugin:abc" asks the plug-in
    // "abc".
    if (provider->starts_with(kPluginPrefix)) {
        if (offline::is_offline()) return std::optional<LyricsResult>{};
        auto context = lyrics_model::track_context(pool, track_id);
        if (!context) return tl::unexpected(AppError(context.error()));
        if (!*context) return std::optional<LyricsResult>{};
        auto plugin =
            plugin_lyrics::lookup(lookup.plugin_calls, pool, **context, provider->substr(kPluginPrefix.size()));
        if (!plugin) return tl::unexpected(std::move(plugin.error()));
        if (!*plugin) return std::optional<LyricsResult>{};
        // Returned with or without timing, as the user chose this plug-in; no online source is
        // asked for a better one.
        return std::move((*plugin)->saved);
    }
    return refetch_from_provider(lookup, pool, track_id, *provider);
}

}  // namespace larkspin::lyrics::lyrics_fetch
