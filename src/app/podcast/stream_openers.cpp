/*
 * Builds the path from an episode load to a readable stream. The opener locks the services and
 * calls open_load_stream, which picks the local or the server way; the local way makes a fetcher
 * and a gate and hands both to open_episode_stream. Failures stay typed as StreamFailure until
 * open_load_stream turns them into text.
 */
#include "app/podcast/stream_openers.hpp"

#include <utility>

#include "app/podcast/refresh_context.hpp"
#include "app/podcast/store.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::podcast::playback {

stream::StreamGate stream_gate(const PlaybackServices& services, std::int64_t profile_id) {
    // Captures copies, not the services, because the gate is called again for later requests, when
    // the reference may no longer be valid.
    return [state = services.state, offline = services.is_offline, profile_id]() -> tl::expected<void, stream::StreamFailure> {
        using Code = stream::StreamFailure::Code;
        // Asked first, so that offline mode is answered without touching the database.
        if (offline && offline()) return tl::unexpected(stream::StreamFailure::of(Code::Offline));
        if (!state) return tl::unexpected(stream::StreamFailure::of(Code::Released));
        // The pool is held only for this one check, so an open stream does not keep the profile's
        // database between requests.
        auto repo = podcast_repo(*state, profile_id);
        if (!repo) return tl::unexpected(stream::StreamFailure::of(Code::Released));
        auto enabled = store::podcasts_enabled(**repo);
        if (!enabled || !*enabled) return tl::unexpected(stream::StreamFailure::of(Code::Disabled));
        return {};
    };
}

tl::expected<std::shared_ptr<const PodcastFetcher>, stream::StreamFailure> stream_fetcher(
    const PlaybackServices& services) {
    FetcherSettings settings = stream::stream_fetcher_settings(services.fetcher_settings);
    // An offline check already in the settings wins; the services' own only fills the gap.
    if (!settings.is_offline) settings.is_offline = services.is_offline;
    auto fetcher = PodcastFetcher::create(std::move(settings));
    if (!fetcher) return tl::unexpected(stream::StreamFailure::of(FetchFailure::Kind::Unreached));
    return std::make_shared<const PodcastFetcher>(std::move(*fetcher));
}

tl::expected<std::unique_ptr<stream::PodcastStream>, stream::StreamFailure> open_url(
    const PlaybackServices& services, std::string url, bool public_feed, std::int64_t profile_id) {
    auto fetcher = stream_fetcher(services);
    if (!fetcher) return tl::unexpected(std::move(fetcher.error()));
    return stream::open_episode_stream(services.spawn_stream_job, std::move(*fetcher),
                                       stream_gate(services, profile_id), stream::StreamAddress{std::move(url)},
                                       public_feed);
}

tl::expected<std::unique_ptr<stream::PodcastStream>, std::string> open_load_stream(
    const PlaybackServices& services, const audio::EpisodeLoad& load) {
    const auto* stream = load.source.stream();
    // Starts as a failure because a default-constructed expected would count as success and hold a
    // null stream.
    tl::expected<std::unique_ptr<stream::PodcastStream>, stream::StreamFailure> opened =
        tl::unexpected(stream::StreamFailure::of(FetchFailure::Kind::Unreached));
    if (load.home.local() && stream) {
        opened = open_url(services, stream->url, stream->public_feed, load.profile_id);
    } else if (const auto* server = load.home.server(); server && services.server.open_stream) {
        opened = services.server.open_stream(*server);
    } else {
        return tl::unexpected(PodcastError(PodcastError::NoSource{}).to_string());
    }
    if (!opened) return tl::unexpected(opened.error().message());
    return std::move(*opened);
}

audio::EpisodeStreamOpen episode_stream_opener(const std::shared_ptr<const PlaybackServices>& services) {
    return [weak = std::weak_ptr<const PlaybackServices>(services)](
               const audio::EpisodeLoad& load) -> tl::expected<audio::EpisodeBytes, std::string> {
        // The lock keeps the services alive until the opening is finished.
        const auto held = weak.lock();
        if (!held) return tl::unexpected(PodcastError(PodcastError::NoSource{}).to_string());
        auto opened = open_load_stream(*held, load);
        if (!opened) return tl::unexpected(std::move(opened.error()));
        audio::EpisodeBytes bytes;
        // Must come before the move below, which leaves the pointer null.
        bytes.content_type = (*opened)->content_type();
        bytes.reader = std::move(*opened);
        return bytes;
    };
}

}  // namespace larkspin::podcast::playback
