#pragma once
// The output test tone as the decoder thread plays it: the plan of beeps for the
// output's speakers, the run that feeds it through the ring while it keeps taking
// commands, and the refusal sent when a track is playing.
#include <cstdint>
#include <string>

#include "core/audio/decoder/context.hpp"
#include "core/dsp/test_tone.hpp"
#include "core/media/channels.hpp"

namespace larkspin::tone {

enum class ToneEnd : std::uint8_t { Finished, Interrupted, Shutdown };

// Plays the plan on the open output (decoder thread; the output has been fitted).
ToneEnd run_test_tone(decoder::DecoderContext& ctx);

// Reports a tone that could not start because the output could not be prepared.
void report_output_failure(const decoder::DecoderHost& host, const std::string& error);

// The answer to a tone asked for while a track plays: "interrupted", nothing else.
void reject_during_track(const decoder::DecoderHost& host);

}  // namespace larkspin::tone
