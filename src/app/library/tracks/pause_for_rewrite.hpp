#pragma once
// Before the program rewrites a track's file, the player lets go of it: when
// that track is loaded the engine is paused (and stays paused), and the caller
// waits until the decoder has released the file. Blocking.
#include <cstdint>
#include <span>
#include <string_view>

namespace larkspin::audio {
class AudioEngine;
}

namespace larkspin::library {

// Pauses when `track_id` is the engine's loaded track; true when it was.
// `engine` may be null. `log_target` names the caller in the warning logged
// when the decoder does not let go in time.
bool pause_if_loaded(audio::AudioEngine* engine, std::int64_t track_id, std::string_view log_target);

// The same for a batch: one pause when the loaded track (an id of 1 or more) is
// one of `track_ids`.
bool pause_if_any_loaded(audio::AudioEngine* engine, std::span<const std::int64_t> track_ids,
                         std::string_view log_target);

}  // namespace larkspin::library
