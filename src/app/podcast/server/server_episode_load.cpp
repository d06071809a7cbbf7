/*
 * Turns an episode record from the server into the load request the audio engine takes, cleaning
 * up position and duration on the way, and keeps the speed set for each server channel in a map in
 * memory. A load gets its speed as an argument, so the caller reads the map first and passes the
 * result in.
 */
#include "app/podcast/server/server_episode_load.hpp"

#include <memory>

#include "app/podcast/episode_playback.hpp"

namespace larkspin::podcast::server {

namespace {

constexpr auto kFinishedTailMs = static_cast<std::uint64_t>(playback::kNearEndMarginMs);

// Absent, zero and negative values all become 0, so a negative number is never cast into a huge
// unsigned one.
std::uint64_t positive(const std::optional<std::int64_t>& value) {
    return value && *value > 0 ? static_cast<std::uint64_t>(*value) : 0;
}

}  // namespace

std::uint64_t server_start_ms(const remote::podcasts::ServerEpisode& episode) {
    const std::uint64_t p = positive(episode.position_ms);
    const std::uint64_t d = positive(episode.duration_ms);
    // A duration of 0 means unknown, and testing it first also keeps d - 1 from wrapping. With a
    // margin of 2000 and a duration of 60000, position 58000 gives 59999 < 60000 and restarts at
    // 0, while 57999 gives 59999 < 59999 and is kept.
    if (d != 0 && d - 1 < p + kFinishedTailMs) return 0;
    return p;
}

std::string server_label(const remote::podcasts::ServerEpisode& episode) {
    return playback::display_title(episode.title, episode.channel_title);
}

audio::EpisodeLoad server_episode_load(const remote::podcasts::ServerEpisode& episode,
                                       const remote::podcasts::ServerScope& scope, std::optional<std::string> artwork,
                                       std::int64_t track_id, float speed) {
    audio::EpisodeLoad load;
    auto ref = std::make_shared<const queue::ServerEpisodeRef>(queue::ServerEpisodeRef{scope, episode.id, episode.channel_id});
    load.home = queue::EpisodeHome{queue::EpisodeHome::Server{std::move(ref)}};
    load.title = server_label(episode);
    load.channel_title = episode.channel_title;
    load.artwork_path = std::move(artwork);
    load.profile_id = scope.profile_id;
    load.source.value = audio::EpisodeServerStream{episode.content_type};
    load.track_id = track_id;
    load.start_ms = server_start_ms(episode);
    load.duration_ms = positive(episode.duration_ms);
    load.speed = speed;
    return load;
}

float ServerChannelSpeeds::speed(std::int64_t profile_id, const std::string& channel_id) const {
    std::lock_guard hold(mutex_);
    const auto found = speeds_.find({profile_id, channel_id});
    return found == speeds_.end() ? 1.0F : found->second;
}

void ServerChannelSpeeds::set(std::int64_t profile_id, const std::string& channel_id, float speed) {
    std::lock_guard hold(mutex_);
    speeds_[{profile_id, channel_id}] = speed;
}

}  // namespace larkspin::podcast::server
