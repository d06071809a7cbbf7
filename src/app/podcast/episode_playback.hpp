#pragma once
// Starting a podcast episode in the engine: where it plays from (its downloaded
// file or its enclosure stream), the position it starts at, the load request with
// the channel's speed, and the play of the podcast queue's current episode. Also
// the channel speed, applied at once to the episode that plays, and the reaction
// to podcasts being switched off while an episode streams. Blocking-pool callers.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/podcast/playback_services.hpp"
#include "app/podcast/podcast_error.hpp"
#include "app/podcast/store_rows.hpp"
#include "app/audio/sources/episode.hpp"
#include "core/db/pool.hpp"

namespace larkspin::podcast::playback {

inline constexpr std::int64_t kNearEndMarginMs = 2000;
inline constexpr double kSlowestSpeed = 0.5;
inline constexpr double kFastestSpeed = 2.0;

// The episode title unless it is empty or only white space, else `fallback`.
std::string display_title(std::string_view title, std::string_view fallback);

// The downloaded file when it is still in `download_folder`, whatever `enabled`
// and `offline` say; else the enclosure stream, failing in this order with
// Disabled, Offline, NoSource and Fetch(AddressRefused).
tl::expected<audio::EpisodeSource, PodcastError> episode_source(const store::PodcastEpisodeRow& row,
                                                                const std::filesystem::path& download_folder,
                                                                bool enabled, bool offline);

// `start_at` when given; else 0 for a played episode or one whose saved position
// lies within the last two seconds of a known length; else the saved position.
std::uint64_t start_position(const store::PodcastEpisodeRow& row, std::optional<std::uint64_t> start_at);

// A stored channel speed: a finite one clamped to 0.5..2.0, anything else none.
std::optional<double> normalise_speed(std::optional<double> speed);
// The speed a load plays at: the normalised speed, 1.0 without one.
float load_speed(std::optional<double> speed);

// Stamps the episode as opened (a failure is only logged), builds its load with a
// fresh track id, announces it and sends it under `intent`.
tl::expected<void, AppError> start_episode(const PlaybackServices& services, const store::PodcastEpisodeRow& row,
                                           std::optional<std::uint64_t> start_at, audio::EpisodeSource source,
                                           db::Pool& pool, std::int64_t profile_id, std::uint64_t intent);

// Plays the podcast queue's current episode of a subscribed feed from its saved
// position. No current item, or a server-held one: nothing to do. Called with the
// engine's action lock held.
tl::expected<void, AppError> play_episode(const PlaybackServices& services, std::uint64_t intent);

// Stores the channel's speed (normalised; none clears it) in the active profile,
// sends it to the engine when the queue's current episode is of this channel, and
// announces the channel. "podcast: channel_gone" when no such channel exists.
tl::expected<void, AppError> set_channel_speed(const PlaybackServices& services, std::int64_t channel_id,
                                               std::optional<double> speed);

// When the queue's episode belongs to a profile whose podcasts are now off and
// the engine streams it: stops the engine and clears the queue. A downloaded
// episode keeps playing.
void stop_streams_if_disabled(const PlaybackServices& services);

// Whether a "profile-setting:changed" payload names "podcasts.enabled".
bool names_podcasts_switch(std::string_view payload_json);

// Listener of "profile-setting:changed": a payload naming the podcasts switch
// hands stop_streams_if_disabled, for the services while they last, to `spawn`
// (a worker of the shared runtime). Any other payload is ignored.
void on_podcasts_setting_changed(std::string_view payload_json, const std::weak_ptr<const PlaybackServices>& services,
                                 const std::function<void(std::function<void()>)>& spawn);

// The other listener of that event: the podcasts switch wakes the refresh schedule.
void wake_schedule_on_setting(std::string_view payload_json);

}  // namespace larkspin::podcast::playback
