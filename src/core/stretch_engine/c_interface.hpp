#pragma once
// The engine's small C-style interface: an opaque handle and eight functions with
// plain C types, the only way the stretch front end reaches the engine. Counts of
// frames arrive as 64-bit values and are used as 32-bit signed ones.
//
// A handle belongs to one stream and is called by one thread at a time. The four
// operations answer true when they complete and false when the engine cannot do
// them: a null handle, or a frame count outside 0 .. 2^31-1 (which would reach
// past the caller's buffers once cut to 32 bits). None of them allocates.
#include <cstdint>

namespace larkspin::stretch_engine {

struct StretchEngine;

// A new engine for `channels` interleaved channels, blocks of `block` frames and
// an interval of `interval` frames; null when it cannot be built (a count below
// 1, an interval above the block, or no memory).
StretchEngine* stretch_create(std::int32_t channels, std::int32_t block, std::int32_t interval) noexcept;
// Releases the engine; null is allowed.
void stretch_destroy(StretchEngine* engine) noexcept;
// Frames of input needed before output corresponds to input: B - floor(B/2).
std::int64_t stretch_input_latency(const StretchEngine* engine) noexcept;
// Frames by which output trails the analysed input: floor(B/2).
std::int64_t stretch_output_latency(const StretchEngine* engine) noexcept;
// Consumes input_frames frames and writes exactly output_frames frames.
bool stretch_process(StretchEngine* engine, const float* input, std::int64_t input_frames, float* output,
                     std::int64_t output_frames) noexcept;
// Back to the just-created state (predictions, silence flag and random sequence kept).
bool stretch_reset(StretchEngine* engine) noexcept;
// Primes the history with the last B + H input frames; the next block takes
// 1 / rate as its time factor. No output.
bool stretch_seek(StretchEngine* engine, const float* input, std::int64_t input_frames, double rate) noexcept;
// Ends a stream: writes output_frames frames of the remaining output.
bool stretch_flush(StretchEngine* engine, float* output, std::int64_t output_frames) noexcept;

}  // namespace larkspin::stretch_engine
