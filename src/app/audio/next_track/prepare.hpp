#pragma once
// The preparation step of the next-track planner: after checking that the queue
// cursor is on the track the engine has loaded, hands the decoder the entry that
// follows (SetNextTrack with its gain, album continuation, tempo-matched
// crossfade length and automix plan) or withdraws the prepared one
// (ClearNextTrack) when nothing follows or what follows cannot be read from a
// local file. Blocking; the caller holds the engine's action lock.
#include <functional>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/queue/queue_track.hpp"
#include "core/audio/engine/command.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/audio/playback_state.hpp"
#include "core/db/pool.hpp"

namespace larkspin::next_track {

inline constexpr std::string_view kNextTrackLogTarget = "larkspin_lib::audio::next_track";

// Where a preparation sends its one command. It reports its own failures: a
// failed send never fails the preparation.
using CommandSink = std::function<void(audio::AudioCmd)>;

// Errors are those of the current-entry, count and next-entry reads; every other
// read that fails counts as an absent value.
tl::expected<void, AppError> prepare_next(db::Pool& pool, const audio::PlaybackState& state, queue::RepeatMode repeat,
                                          audio::AudioEngine& engine);
tl::expected<void, AppError> prepare_next_into(db::Pool& pool, const audio::PlaybackState& state,
                                               queue::RepeatMode repeat, const CommandSink& send);

// Sends through the engine; a closed channel is logged ("next track: send
// failed") and dropped.
void send(audio::AudioEngine& engine, audio::AudioCmd cmd);

// True unless `location` is a network-library location without a complete local
// copy. No network source is configured in this program, so no such copy exists.
bool cached_local_file(std::string_view location);

}  // namespace larkspin::next_track
