#pragma once
// Records a player state in the engine's block and announces it: "player:state" to
// the interface and, except for loading, the playback state to the desktop
// integrations. Decoder thread only (the engine's resume logic calls it too, on
// its own thread, for states the decoder is not producing at that moment).
#include <cstdint>
#include <optional>

#include "core/audio/decoder/host.hpp"
#include "core/audio/playback_state.hpp"

namespace larkspin::decoder {

void emit_state(audio::PlaybackState& shared, const DecoderHost& host, audio::PlayerState state,
                std::optional<std::int64_t> track_id);

// "player:speed-changed" with `after` when the effective speed moved by more
// than a float's epsilon from `before`; nothing otherwise.
void emit_speed_change(const DecoderHost& host, float before, float after);

}  // namespace larkspin::decoder
