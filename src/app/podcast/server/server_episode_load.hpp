#pragma once
// The load request of a server-held episode, and the per-run speeds of server
// channels.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "app/remote/podcast_records.hpp"
#include "app/audio/sources/episode.hpp"

namespace larkspin::podcast::server {

// Where a saved server position starts: 0 within the last two seconds of a
// known duration, else the position (0 when absent or not positive).
std::uint64_t server_start_ms(const remote::podcasts::ServerEpisode& episode);

// The episode's title, or the channel's when the title is empty or blank.
std::string server_label(const remote::podcasts::ServerEpisode& episode);

// `track_id` is the next synthetic id; `speed` the channel's speed this run.
audio::EpisodeLoad server_episode_load(const remote::podcasts::ServerEpisode& episode,
                                       const remote::podcasts::ServerScope& scope, std::optional<std::string> artwork,
                                       std::int64_t track_id, float speed);

// (profile id, server channel id) -> speed factor, for the whole run, all
// profiles; never stored. Any thread.
class ServerChannelSpeeds {
public:
    float speed(std::int64_t profile_id, const std::string& channel_id) const;
    void set(std::int64_t profile_id, const std::string& channel_id, float speed);

private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::int64_t, std::string>, float> speeds_;  // under mutex_
};

}  // namespace larkspin::podcast::server
