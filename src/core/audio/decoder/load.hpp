#pragma once
// The loading steps of the command loop: announce "loading" and restart the
// clock, fit the output, open the source, play it and report the outcome. Each
// step has its own failure report. Decoder thread only.
#include "core/audio/decoder/context.hpp"
#include "core/audio/engine/command.hpp"

namespace larkspin::decoder {

// A source known only through its opener, run through the same steps whatever
// it is: fit the output, the opener's refusal and now-playing record, its own
// speed, the open, the play, the fallback when it proved unplayable, and the
// report of leaving it when the opener asks for one.
void load_and_play(DecoderContext& ctx, const audio::AudioCmd::Load& cmd);

// Steps shared by every load: loop points cleared, "loading" announced, ring
// flushed, clock restarted at `start_ms` for `track_id`.
void announce_load(DecoderContext& ctx, std::int64_t track_id, std::uint64_t start_ms, bool clear_radio);

}  // namespace larkspin::decoder
