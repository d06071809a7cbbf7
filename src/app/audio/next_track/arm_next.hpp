#pragma once
// Prepares the decoder's next track: after checking that the queue cursor is on
// the track the decoder plays, sends SetNextTrack for the entry that follows (with
// its gain, album continuation and transition length) or ClearNextTrack when there
// is nothing it can prepare. Blocking; the caller holds the engine's action lock.
#include <cstdint>
#include <optional>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/queue/queue_track.hpp"
#include "core/audio/engine/channel.hpp"
#include "core/audio/playback_state.hpp"
#include "core/db/pool.hpp"

namespace larkspin::next_track {

// The crossfade length for two tempos: the plain length unless both tempos are
// known (above 0, confidence at least 0.4), then shortened the further apart they
// are, never below min(length, 1500). 0 (the decoder's own setting) when the
// tempos do not qualify.
std::uint32_t tempo_matched_length(std::uint32_t length, std::optional<double> bpm_a, std::optional<double> conf_a,
                                   std::optional<double> bpm_b, std::optional<double> conf_b);

// Errors are those of the queue reads; a closed decoder channel is not one.
tl::expected<void, AppError> arm_next(db::Pool& pool, const audio::PlaybackState& state, queue::RepeatMode repeat,
                                      const audio::CommandSender& decoder);

}  // namespace larkspin::next_track
