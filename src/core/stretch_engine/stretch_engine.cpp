// The C entry points over the engine class; no exception crosses them.
#include "core/stretch_engine/stretch_engine.h"

#include <cstdint>
#include <new>
#include <span>
#include <utility>

#include "core/stretch_engine/engine.hpp"

// Completes the opaque C handle. The engine is held by value, so deleting the handle destroys it
// too.
struct StretchEngine {
    larkspin::stretch_engine::Engine engine;
};

namespace {

// Tests the count while it is still 64 bits wide: 2,147,483,647 passes, one more is refused, and
// the casts to size_t below never see a negative number.
bool frame_count_ok(std::int64_t frames) { return frames >= 0 && frames <= INT32_MAX; }

std::span<const float> frames_in(const StretchEngine* e, const float* data, std::int64_t frames) {
    // The pointer may be null when there are no frames, so it is not used at all here.
    if (frames == 0) return {};
    // The span counts samples, not frames: 480 frames of 2 channels make 960.
    return {data, static_cast<std::size_t>(frames) * e->engine.channels()};
}

std::span<float> frames_out(const StretchEngine* e, float* data, std::int64_t frames) {
    if (frames == 0) return {};
    return {data, static_cast<std::size_t>(frames) * e->engine.channels()};
}

}  // namespace

extern "C" {

StretchEngine* stretch_create(int32_t channels, int32_t block, int32_t interval) {
    // Checked while still signed, because a negative value cast to size_t would turn into a huge
    // size.
    if (channels < 1 || block < 1 || interval < 1 || interval > block) return nullptr;
    try {
        auto engine = larkspin::stretch_engine::Engine::create(static_cast<std::size_t>(channels),
                                                               static_cast<std::size_t>(block),
                                                               static_cast<std::size_t>(interval));
        if (!engine) return nullptr;
        // The caller owns the handle until stretch_destroy. If this allocation throws, the local
        // engine is destroyed on the way out and the caller gets null.
        return new StretchEngine{std::move(*engine)};
    } catch (...) {
        return nullptr;
    }
}

void stretch_destroy(StretchEngine* engine) { delete engine; }

int64_t stretch_input_latency(const StretchEngine* engine) {
    return engine ? static_cast<int64_t>(engine->engine.input_latency()) : 0;
}

int64_t stretch_output_latency(const StretchEngine* engine) {
    // A block of 1 also has output latency 0, so 0 alone does not prove that the engine is null.
    return engine ? static_cast<int64_t>(engine->engine.output_latency()) : 0;
}

bool stretch_process(StretchEngine* engine, const float* input, int64_t input_frames, float* output,
                     int64_t output_frames) {
    // Every check comes before the first call into the engine, which is why a false leaves its
    // state untouched.
    if (!engine || !frame_count_ok(input_frames) || !frame_count_ok(output_frames)) return false;
    if ((input_frames > 0 && !input) || (output_frames > 0 && !output)) return false;
    engine->engine.process(frames_in(engine, input, input_frames), frames_out(engine, output, output_frames));
    return true;
}

bool stretch_reset(StretchEngine* engine) {
    if (!engine) return false;
    engine->engine.reset();
    return true;
}

bool stretch_seek(StretchEngine* engine, const float* input, int64_t input_frames, double rate) {
    if (!engine || !frame_count_ok(input_frames) || (input_frames > 0 && !input)) return false;
    engine->engine.seek(frames_in(engine, input, input_frames), rate);
    return true;
}

bool stretch_flush(StretchEngine* engine, float* output, int64_t output_frames) {
    if (!engine || !frame_count_ok(output_frames) || (output_frames > 0 && !output)) return false;
    engine->engine.flush(frames_out(engine, output, output_frames));
    return true;
}

}  // extern "C"
