/*
 * Finds an episode's chapters by trying the cache, the chapters document, the inline list and the
 * audio's ID3 frames, going to the network only where the settings and the cache's age allow.
 * episode_chapters reads the episode row once and works from it throughout. LookState travels
 * through the steps, gathering the failure to report and whether the result may be stored. At the
 * end one source is chosen, saved if the look was conclusive, and returned.
 */
#include "app/podcast/chapter_lookup.hpp"

#include "app/db/busy_retry.hpp"
#include "app/podcast/chapter_failure.hpp"
#include "app/podcast/episode_files.hpp"
#include "app/podcast/fetch_fetcher.hpp"
#include "app/podcast/refresh_context.hpp"
#include "app/podcast/store.hpp"
#include "app/state/app_state.hpp"
#include "core/base/clock.hpp"
#include "core/logging/log.hpp"
#include "core/podcast/chapters_json.hpp"
#include "core/podcast/feed/feed_link.hpp"
#include "core/podcast/id3_chapters.hpp"

namespace larkspin::podcast {

namespace {

constexpr std::string_view kChapterLog = "larkspin::podcast::chapters";

// A view only: the string must outlive the span.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A failure reaches the caller only when there are no chosen chapters to show; otherwise it is
// dropped.
EpisodeChapters answer(const std::optional<Cached>& chosen, const std::optional<std::string>& failure) {
    if (chosen) return {chosen->chapters, chosen->source, std::nullopt};
    return {{}, std::nullopt, failure};
}

// The look's running record of what stopped it: the first failure text, and
// whether the result may be cached (nothing blocked, nothing that may pass).
struct LookState {
    bool write = true;
    std::optional<std::string> failure;
};

// Best effort: a missing repository or a failed write costs only the cache entry, and the caller
// still gets its answer. With nothing chosen, no text is passed but the check time still is, so a
// fruitless look is remembered too.
void save(const AppState& state, std::int64_t profile_id, std::int64_t episode_id, const std::optional<Cached>& chosen,
          const store::EpisodeChaptersRow& row) {
    auto repo = podcast_repo(state, profile_id);
    if (!repo) return;
    const auto text = chosen ? std::optional<std::string>(cache_text(*chosen)) : std::nullopt;
    auto saved = db_busy::retry_busy(
        [&] { return store::save_chapters_cache(**repo, episode_id, text, clock::now_ms(), row); });
    if (!saved) log::warn(kChapterLog, "podcast: chapters not kept", {{"err", saved.error().message}});
}

}  // namespace

bool classify_link(const std::optional<std::string>& feed_url) {
    const auto feed = feed_url ? podcast_link::parse_url(*feed_url) : std::nullopt;
    // A missing or unparsable feed address gives true, so the stricter rule applies by default.
    return !feed || podcast_link::is_public_host(*feed->host);
}

tl::expected<EpisodeChapters, PodcastError> episode_chapters(const AppState& state, const PodcastFetcher& fetcher,
                                                             std::int64_t episode_id, bool again) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(PodcastError(active.error()));
    const std::int64_t profile_id = active->second;
    const auto folder = state.paths().podcast_downloads_dir(profile_id);
    auto repo = podcast_repo(state, profile_id);
    if (!repo) return tl::unexpected(repo.error());
    auto read = store::chapters_source(**repo, episode_id);
    if (!read) return tl::unexpected(PodcastError(read.error()));
    // Two levels of result: the outer one is a database error, the inner one an episode that no
    // longer exists.
    if (!*read) return tl::unexpected(PodcastError(PodcastError::EpisodeGone{}));
    const auto& row = **read;
    // Disabled podcasts do not fail the lookup. They only rule out fetching, so stored, inline and
    // downloaded chapters are still found.
    auto enabled = store::podcasts_enabled(**repo);
    if (!enabled) return tl::unexpected(PodcastError(enabled.error()));

    const auto cached = row.chapters_cache ? parse_cached(*row.chapters_cache) : std::nullopt;
    // Cached text that cannot be parsed is never fresh, which forces a new look. A row checked
    // recently without any cached text is fresh: the steps below then try the inline list and the
    // downloaded file but fetch nothing.
    const bool fresh = !(row.chapters_cache && !cached) && !again && is_fresh(row.chapters_checked_at);
    // A feed refresh that changes the episode's chapter sources clears the cache,
    // so a new document address is fetched without being asked; a podcast that
    // corrects the document at the same address is seen once the list is a day
    // old, or at once when asked again.
    if (cached && (fresh || !row.chapters_url)) return answer(cached, std::nullopt);

    LookState look;
    const bool may_fetch = *enabled && !fetcher.is_offline();
    const bool public_only = classify_link(row.feed_url);
    auto record = [&look](const FetchError& error) {
        const auto lookup = ChapterLookup::failed(error);
        // The first failure is kept for the answer, while one unsettled failure is enough to bar
        // the save. A document answering 404 and then an enclosure answering 503 report the 404
        // code, yet nothing is cached, because the 503 may pass.
        if (!look.failure) look.failure = lookup.failure;
        look.write = look.write && lookup.settled;
    };

    std::optional<std::vector<Chapter>> json;
    if (row.chapters_url && !fresh) {
        if (!may_fetch) {
            // A blocked look proves nothing about the document, so its result must not be stored
            // as if it did.
            look.write = false;
            look.failure = blocked_failure(*enabled);
        } else if (const auto link = podcast_link::parse(*row.chapters_url); !link) {
            // write stays true here and for an invalid document below: the fault lies in the data,
            // so the outcome may be cached instead of being tried again on every call.
            look.failure = FetchFailure{FetchFailure::Kind::AddressRefused, 0}.code();
        } else if (auto body = fetcher.fetch_document(*link, kChaptersByteLimit, public_only); !body) {
            record(body.error());
        } else if (auto parsed = parse_json_chapters(*body); !parsed) {
            look.failure = FetchFailure{FetchFailure::Kind::InvalidDocument, 0}.code();
        } else {
            json = std::move(*parsed);
        }
        // A document that could not be fetched again just now (offline, a passing
        // failure) leaves the one found before in place rather than a lesser source.
        if (!json && !look.write && cached && cached->source == ChapterSource::Json) return answer(cached, look.failure);
    }
    auto inline_list = row.inline_chapters ? parse_inline_chapters(*row.inline_chapters) : std::vector<Chapter>{};

    std::vector<Chapter> id3;
    // An empty chapters document counts as none here, so the audio still gets its turn.
    if ((!json || json->empty()) && inline_list.empty()) {
        const auto local = row.download_file ? podcast_files::existing_episode_file(folder, *row.download_file, episode_id)
                                             : std::nullopt;
        const auto enclosure = row.enclosure_url ? podcast_link::parse(*row.enclosure_url) : std::nullopt;
        const auto candidate = id3_candidate(enclosure, row.enclosure_type);
        // The downloaded file comes first, since it needs neither a connection nor enabled
        // podcasts.
        if (local) {
            id3 = id3_chapters::from_file(*local);
        } else if (cached && cached->source == ChapterSource::Id3) {
            // Chapters read from the audio before are reused, which spares another fetch of the
            // enclosure.
            id3 = cached->chapters;
        } else if (candidate && !fresh) {
            if (!may_fetch) {
                look.write = false;
                look.failure = failure_or_blocked(look.failure, *enabled);
            } else if (auto prefix = fetcher.fetch_prefix(*candidate, id3_chapters::kChapterByteBudget, public_only);
                       !prefix) {
                record(prefix.error());
            } else {
                id3 = id3_chapters::from_bytes(bytes_of(*prefix), id3_chapters::kChapterByteBudget);
            }
        }
    }

    const auto chosen = choose_chapters(json, std::move(inline_list), std::move(id3));
    // A fresh row is not saved again: that would renew its check time without a new look at the
    // network and keep putting off the next one.
    if (look.write && !fresh) save(state, profile_id, episode_id, chosen, row);
    return answer(chosen, look.failure);
}

}  // namespace larkspin::podcast
