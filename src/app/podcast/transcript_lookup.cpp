/*
 * Answers a transcript request from the episode's row, or else from the network.
 * episode_transcript reads the row, tries from_cache, and only then walks the announced links
 * until one can be fetched, decoded and parsed; save keeps that text for the next request. Checks
 * run from cheapest to dearest, so a cached transcript needs neither a connection nor podcasts
 * switched on.
 */
#include "app/podcast/transcript_lookup.hpp"

#include "app/db/busy_retry.hpp"
#include "app/podcast/chapter_lookup.hpp"
#include "app/podcast/fetch_fetcher.hpp"
#include "app/podcast/refresh_context.hpp"
#include "app/podcast/store.hpp"
#include "app/state/app_state.hpp"
#include "core/base/clock.hpp"
#include "core/logging/log.hpp"
#include "core/podcast/feed/feed_link.hpp"
#include "core/text/text_encoding.hpp"

namespace larkspin::podcast {

namespace {

constexpr std::string_view kTranscriptLog = "larkspin::podcast::transcripts";

// None means "not usable from the cache" and sends the caller on to the links; a missing field, an
// unknown kind name, an oversized text and a text that does not parse all end that way.
std::optional<EpisodeTranscript> from_cache(const store::EpisodeTranscriptRow& row) {
    if (!row.transcript_kind || !row.transcript_cache) return std::nullopt;
    const auto kind = transcript_kind_from_name(*row.transcript_kind);
    if (!kind || row.transcript_cache->size() > kCachedTranscriptLimit) return std::nullopt;
    return transcript_from_text(*kind, *row.transcript_cache);
}

// Best effort: the caller already holds the parsed lines, so a failure here costs only another
// fetch next time and is not passed on.
void save(const AppState& state, std::int64_t profile_id, std::int64_t episode_id, TranscriptKind kind,
          const std::string& text, const std::optional<std::string>& transcripts) {
    auto repo = podcast_repo(state, profile_id);
    if (!repo) return;
    auto saved = db_busy::retry_busy([&] {
        return store::save_transcript_cache(**repo, episode_id, transcript_kind_name(kind), text, clock::now_ms(),
                                            transcripts);
    });
    if (!saved) log::warn(kTranscriptLog, "podcast: transcript not kept", {{"err", saved.error().message}});
}

}  // namespace

tl::expected<EpisodeTranscript, PodcastError> episode_transcript(const AppState& state, const PodcastFetcher& fetcher,
                                                                 std::int64_t episode_id) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(PodcastError(active.error()));
    const std::int64_t profile_id = active->second;
    auto repo = podcast_repo(state, profile_id);
    if (!repo) return tl::unexpected(repo.error());
    auto read = store::transcript_source(**repo, episode_id);
    if (!read) return tl::unexpected(PodcastError(read.error()));
    if (!*read) return tl::unexpected(PodcastError(PodcastError::EpisodeGone{}));
    // Refers into `read`, which therefore has to stay alive and unchanged until the function
    // returns.
    const auto& row = **read;
    auto enabled = store::podcasts_enabled(**repo);
    if (!enabled) return tl::unexpected(PodcastError(enabled.error()));

    if (auto cached = from_cache(row)) return std::move(*cached);
    const auto links = row.transcripts ? parse_transcript_refs(*row.transcripts) : std::vector<TranscriptRef>{};
    // An episode that announces no transcript is a successful empty result, even when podcasts are
    // disabled or the fetcher is offline.
    if (links.empty()) return EpisodeTranscript{};
    if (!*enabled) return tl::unexpected(PodcastError(PodcastError::Disabled{}));
    if (fetcher.is_offline()) return tl::unexpected(PodcastError(PodcastError::Offline{}));

    // Decided once from the feed's address and applied to every transcript link of the episode.
    const bool public_only = classify_link(row.feed_url);
    std::optional<FetchFailure> first_failure;
    // Keeps the first failure only. If the first link answers with status 404 and the second has
    // an unusable address, the 404 is what the caller sees.
    const auto failed = [&first_failure](FetchFailure::Kind kind, std::uint16_t status = 0) {
        if (!first_failure) first_failure = FetchFailure{kind, status};
    };
    for (const auto& link : links_to_try(links)) {
        const auto url = podcast_link::parse(link.url);
        if (!url) {
            failed(FetchFailure::Kind::AddressRefused);
            continue;
        }
        auto body = fetcher.fetch_document(*url, kTranscriptDocumentLimit, public_only);
        if (!body) {
            // Being offline would affect the remaining links as well, so the loop ends here
            // instead of recording a failure for this link.
            if (std::holds_alternative<FetchOffline>(body.error())) return tl::unexpected(PodcastError(PodcastError::Offline{}));
            const auto& f = std::get<FetchFailure>(body.error());
            failed(f.kind, f.status);
            continue;
        }
        std::string text = text_encoding::decode_bytes(std::move(*body));
        // The limit is checked again because decoding can change the length: a body within the
        // limit may exceed it as text.
        auto lines = text.size() <= kTranscriptDocumentLimit ? transcript_from_text(link.kind, text) : std::nullopt;
        if (!lines) {
            failed(FetchFailure::Kind::InvalidDocument);
            continue;
        }
        // The decoded text is stored, not the lines, so from_cache parses it again with the same
        // kind.
        save(state, profile_id, episode_id, link.kind, text, row.transcripts);
        return std::move(*lines);
    }
    // Each failed attempt records a failure, so the fallback value applies only when links_to_try
    // yields no link at all.
    return tl::unexpected(PodcastError(first_failure.value_or(FetchFailure{FetchFailure::Kind::Unreached, 0})));
}

}  // namespace larkspin::podcast
