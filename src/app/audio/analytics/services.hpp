#pragma once
// What the analytics task asks of the subsystems around it: the podcast-episode
// queue, the queue of files opened from outside the library, the companion
// server's play queue, podcast positions and the automix beat-grid fit. The queue
// and position hooks start as a program without those subsystems would behave (no
// queue is ever active, nothing to save) and start-up installs the real ones; the
// automix cue needs nothing but the stored beats, so its default is the real fit.
// Tests replace any of them.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "app/audio/analytics/automix_cue.hpp"
#include "app/audio/next_track/lookups.hpp"
#include "app/queue/detached/episode_home.hpp"
#include "core/audio/analytics_event.hpp"

namespace larkspin::analytics {

// One detached play queue: whether it is installed, and its automatic step to the
// next entry with the intent of the track end.
struct DetachedQueue {
    std::function<bool()> is_active = [] { return false; };
    std::function<tl::expected<void, std::string>(audio::LoadIntent)> advance = [](audio::LoadIntent) {
        return tl::expected<void, std::string>{};
    };
};

struct Services {
    DetachedQueue podcast;
    DetachedQueue external_files;
    DetachedQueue remote;
    // Saves an episode's listening position; logs its own failures.
    std::function<void(std::int64_t profile_id, const queue::EpisodeHome& home, std::uint64_t position_ms,
                       std::uint64_t duration_ms, bool finished)>
        save_episode_position = [](std::int64_t, const queue::EpisodeHome&, std::uint64_t, std::uint64_t, bool) {};
    // Milliseconds from the track's start to its mix-out point less the crossfade,
    // or none when the grid yields no such point.
    std::function<std::optional<std::uint64_t>(const next_track::BeatGrid& beats, std::uint64_t duration_ms,
                                               std::uint32_t crossfade_ms)>
        automix_remaining_ms = mix_out_less_crossfade;
};

}  // namespace larkspin::analytics
