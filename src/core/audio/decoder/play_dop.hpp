#pragma once
// The DSD over PCM loop: while a DoP stream plays, its words go into the ring
// exactly as the stream packed them (one 32-bit slot per word, bit for bit), so
// the converter still finds its markers. Nothing that changes samples runs here:
// no gain, equaliser, stereo stage, crossfade, gapless successor or speed change;
// the clock is held at speed 1.0 for the play and the user's speed is given back
// at the end. Commands, seeks, the A-B loop, position reports and the final drain
// behave as in the track playback loop. Decoder thread only.
#include <cstdint>
#include <string_view>

#include "core/audio/decoder/context.hpp"
#include "core/audio/decoder/outcome.hpp"
#include "core/audio/decoder/track.hpp"

namespace larkspin::decoder {

inline constexpr std::string_view kDopOutputNotInitialised = "dop output not initialized (sample_rate / channels unset)";

// `track.stream` must have been opened in DoP mode.
TrackOutcome play_dop(DecoderContext& ctx, OpenTrack track, std::uint64_t start_ms);

}  // namespace larkspin::decoder
