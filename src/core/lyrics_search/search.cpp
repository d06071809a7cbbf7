#include "core/lyrics_search/search.hpp"

#include "core/logging/log.hpp"
#include "core/lyrics_search/genius.hpp"
#include "core/lyrics_search/lrclib.hpp"
#include "core/lyrics_search/megalobiz.hpp"
#include "core/lyrics_search/musixmatch.hpp"
#include "core/lyrics_search/netease.hpp"

namespace larkspin::lyrics_search {
namespace {

constexpr std::string_view kSearchLogTarget = "larkspin_syncedlyrics";

}  // namespace

QueryResult query_provider(Provider provider, const Client& client, const SearchRequest& request) {
    switch (provider) {
        case Provider::Musixmatch: return musixmatch::search(client, request);
        case Provider::Lrclib: return lrclib::search(client, request);
        case Provider::NetEase: return netease::search(client, request);
        case Provider::Megalobiz: return megalobiz::search(client, request);
        case Provider::Genius: return genius::search(client, request);
    }
    return ProviderHit{};
}

void merge_hit(HitTexts& kept, const HitTexts& hit) {
    if (hit.synced) kept.synced = hit.synced;
    if (hit.plain) kept.plain = hit.plain;
}

std::optional<FoundLyrics> finish(const HitTexts& kept, Provider provider, SyncMode mode) {
    std::optional<std::string> text;
    switch (mode) {
        case SyncMode::SyncedOnly: text = kept.synced; break;
        case SyncMode::PreferSynced: text = kept.synced ? kept.synced : kept.plain; break;
        case SyncMode::PlainText:
            if (kept.plain)
                text = kept.plain;
            else if (kept.synced)
                text = synced_to_plain(*kept.synced);
            break;
    }
    if (!text) return std::nullopt;
    const TimingLevel timing = timing_level(*text);
    return FoundLyrics{std::move(*text), timing, provider};
}

SearchOutcome search(const Client& client, const SearchRequest& request) {
    SearchOutcome outcome;
    HitTexts kept;
    std::optional<Provider> hit_provider;
    for (const Provider provider : request.providers) {
        if (request.translation_language && provider != Provider::Musixmatch) continue;
        auto result = query_provider(provider, client, request);
        if (!result) {
            log::debug(kSearchLogTarget, "lyrics provider failed", {{"provider", as_str(provider)}});
            outcome.failures.push_back(ProviderFailure{provider, strip_error_url(std::move(result.error()))});
            continue;
        }
        outcome.answered.push_back(provider);
        if (*result) {
            merge_hit(kept, **result);
            if ((*result)->synced || (*result)->plain) hit_provider = provider;
        }
        if (kept.synced || (request.sync_mode == SyncMode::PlainText && kept.plain)) {
            outcome.found = finish(kept, *hit_provider, request.sync_mode);
            return outcome;
        }
    }
    if (hit_provider && (kept.synced || (request.sync_mode != SyncMode::SyncedOnly && kept.plain)))
        outcome.found = finish(kept, *hit_provider, request.sync_mode);
    return outcome;
}

}  // namespace larkspin::lyrics_search
