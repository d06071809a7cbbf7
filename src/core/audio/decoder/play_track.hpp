#pragma once
// The track playback loop: while one opened PCM source plays, it decodes blocks,
// applies the track gain, the equaliser and the stereo stage, feeds the live
// spectrum, limits to -1..+1 and writes the ring; between blocks it obeys the
// commands, follows speed changes, repeats an A-B section, reports the position,
// joins or crossfades into the next track and waits for the output to play out
// the end. Runs on the decoder thread only.
#include <cstdint>
#include <optional>
#include <span>

#include "core/audio/decoder/context.hpp"
#include "core/audio/decoder/control.hpp"
#include "core/audio/decoder/outcome.hpp"
#include "core/audio/decoder/track.hpp"

namespace larkspin::decoder {

inline constexpr std::string_view kOutputNotInitialised = "audio output is not initialised (sample_rate=0)";

TrackOutcome play_track(DecoderContext& ctx, OpenTrack track, std::uint64_t start_ms);

// Writes all of `samples` into the ring, keeping at most max(channels, 1) x 48000
// samples queued; while the ring is full it polls the commands every 5 ms and
// returns the first code that is not None, with the count written before it (the
// rest is not written).
ControlResult write_ring(DecoderContext& ctx, std::span<const float> samples, std::uint16_t channels,
                         std::int64_t track_id, PendingNext& pending_next);

}  // namespace larkspin::decoder
