#pragma once
// "status": the player's state as MPD clients read it, built afresh from the
// engine's shared state, the stored queue and the active profile's options.
#include <cstdint>

#include "app/mpd/commands/command_scope.hpp"

namespace larkspin::audio {
struct PlaybackState;
}
namespace larkspin::db {
class Pool;
}

namespace larkspin::mpd {

// "volume", then (code 50 "no active profile" instead, without a profile)
// "repeat", "random", "single", "consume", "playlist", "playlistlength", "state";
// "song" and "songid" when the queue is not empty and the engine is not on audio
// from outside the queue (nothing loaded yet counts as on the queue);
// while playing or paused "elapsed", "duration" and "time" (these two when the
// current entry was read) and "audio" (when the output's rate is known). Reads
// the engine without locks, so values may come from slightly different moments.
// Blocking.
commands::CommandAnswer cmd_status(const commands::CommandScope& scope);

}  // namespace larkspin::mpd

namespace larkspin::mpd::commands {

// The engine's volume as an MPD percentage: rounded half away from zero, NaN as 0.
std::int64_t mpd_volume(const audio::AudioEngine& engine);

// Whether the engine stands on a library track (set by every load; stays after a
// stop). The synthetic negative ids of podcast episodes and outside files count as
// none: the queue's entry at the cursor is not what plays then, and naming it as
// the current song would tell clients a wrong song.
bool has_current_track(const audio::PlaybackState& playback);

// True while playing or paused on the queue entry at `position`.
bool is_current_and_active(audio::AudioEngine& engine, db::Pool& pool, std::int64_t position);

}  // namespace larkspin::mpd::commands
