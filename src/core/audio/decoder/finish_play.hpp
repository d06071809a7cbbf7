#pragma once
// The end-of-play report: what the interface, the log and the analytics task
// learn when a playback loop returns. Decoder thread only.
#include <optional>
#include <string>
#include <string_view>

#include "core/audio/decoder/context.hpp"
#include "core/audio/decoder/outcome.hpp"
#include "core/audio/engine/player_events.hpp"

namespace larkspin::decoder {

// Plays shorter than this are not credited when interrupted.
inline constexpr std::uint64_t kCreditMs = 15000;

void emit_error(const DecoderHost& host, std::string message, audio::PlayerErrorKind kind);

void finish_play(DecoderContext& ctx, const TrackOutcome& outcome, const std::optional<std::string>& label);

}  // namespace larkspin::decoder
