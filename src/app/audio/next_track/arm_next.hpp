#pragma once
// The tempo-matched crossfade length, and the preparation step of the next-track
// planner for callers that hold their own sending end of the decoder's channel
// (the play analytics) rather than the engine.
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

// prepare_next over `decoder`; a closed channel is logged, not an error.
tl::expected<void, AppError> arm_next(db::Pool& pool, const audio::PlaybackState& state, queue::RepeatMode repeat,
                                      const audio::CommandSender& decoder);

}  // namespace larkspin::next_track
