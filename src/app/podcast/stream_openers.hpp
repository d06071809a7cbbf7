#pragma once
// Opening an episode's stream for the decoder thread: the check made before each
// of its requests (offline mode, the episode's profile, the podcasts switch), the
// opening of an episode of a subscribed feed from its enclosure address, and the
// opener the episode loads carry.
#include <cstdint>
#include <memory>
#include <string>

#include <tl/expected.hpp>

#include "app/podcast/episode_stream.hpp"
#include "app/podcast/playback_services.hpp"
#include "app/audio/sources/episode.hpp"

namespace larkspin::podcast::playback {

// Refuses with Offline while offline mode is on, with Released when the profile's
// database cannot be had (the profile changed), with Disabled while its podcasts
// are off or the switch cannot be read.
stream::StreamGate stream_gate(const PlaybackServices& services, std::int64_t profile_id);

// The fetch context of one stream's requests: the services' settings with the
// stream's waits, offline as the services see it unless the settings say.
tl::expected<std::shared_ptr<const PodcastFetcher>, stream::StreamFailure> stream_fetcher(
    const PlaybackServices& services);

// The enclosure stream of an episode of `profile_id`, kept to public addresses
// when `public_feed`. Blocks; decoder thread.
tl::expected<std::unique_ptr<stream::PodcastStream>, stream::StreamFailure> open_url(
    const PlaybackServices& services, std::string url, bool public_feed, std::int64_t profile_id);

// The stream of an episode load whose source is a stream: the local opener or
// the companion server's; "podcast: no_source" for a load that has neither.
tl::expected<std::unique_ptr<stream::PodcastStream>, std::string> open_load_stream(
    const PlaybackServices& services, const audio::EpisodeLoad& load);

// The opener of streamed episodes that the episode loads carry: `open_load_stream`
// over the services, held weakly (a load may be re-sent after they are gone, at
// exit: "podcast: no_source" then).
audio::EpisodeStreamOpen episode_stream_opener(const std::shared_ptr<const PlaybackServices>& services);

}  // namespace larkspin::podcast::playback
