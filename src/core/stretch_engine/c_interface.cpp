/*
 * Carries calls from plain C types to the C++ Engine behind an opaque handle. The audio operations
 * check the handle and frame counts first, then turn each pointer and count into a span of
 * interleaved samples and forward it. The handle owns its engine from stretch_create until
 * stretch_destroy.
 */
#include "core/stretch_engine/c_interface.hpp"

#include <limits>
#include <new>
#include <span>
#include <utility>

#include "core/stretch_engine/engine.hpp"

namespace larkspin::stretch_engine {

struct StretchEngine {
    Engine engine;
};

namespace {

// Both bounds are inclusive: 0 and 2147483647 pass, -1 and 2147483648 do not.
bool usable_count(std::int64_t frames) {
    return frames >= 0 && frames <= std::numeric_limits<std::int32_t>::max();
}

// The count must have passed usable_count, since a negative one would wrap to a huge size. With 2
// channels, 512 frames are 1024 samples.
std::size_t samples_of(const StretchEngine* e, std::int64_t frames) {
    return static_cast<std::size_t>(frames) * e->engine.channels();
}

}  // namespace

StretchEngine* stretch_create(std::int32_t channels, std::int32_t block, std::int32_t interval) noexcept {
    // Tested while still signed, because -1 cast to std::size_t would become a huge count.
    if (channels < 1 || block < 1 || interval < 1) return nullptr;
    auto made = Engine::create(static_cast<std::size_t>(channels), static_cast<std::size_t>(block),
                               static_cast<std::size_t>(interval));
    if (!made) return nullptr;
    // If this allocation yields null, nothing is moved and the engine still held by made is freed
    // on return.
    return new (std::nothrow) StretchEngine{std::move(*made)};
}

void stretch_destroy(StretchEngine* engine) noexcept { delete engine; }

std::int64_t stretch_input_latency(const StretchEngine* engine) noexcept {
    return engine ? static_cast<std::int64_t>(engine->engine.input_latency()) : 0;
}

std::int64_t stretch_output_latency(const StretchEngine* engine) noexcept {
    return engine ? static_cast<std::int64_t>(engine->engine.output_latency()) : 0;
}

bool stretch_process(StretchEngine* engine, const float* input, std::int64_t input_frames, float* output,
                     std::int64_t output_frames) noexcept {
    // The null test must come before samples_of, which reads the channel count through the handle.
    if (!engine || !usable_count(input_frames) || !usable_count(output_frames)) return false;
    engine->engine.process(std::span<const float>(input, samples_of(engine, input_frames)),
                           std::span<float>(output, samples_of(engine, output_frames)));
    return true;
}

bool stretch_reset(StretchEngine* engine) noexcept {
    if (!engine) return false;
    engine->engine.reset();
    return true;
}

bool stretch_seek(StretchEngine* engine, const float* input, std::int64_t input_frames, double rate) noexcept {
    if (!engine || !usable_count(input_frames)) return false;
    engine->engine.seek(std::span<const float>(input, samples_of(engine, input_frames)), rate);
    return true;
}

bool stretch_flush(StretchEngine* engine, float* output, std::int64_t output_frames) noexcept {
    if (!engine || !usable_count(output_frames)) return false;
    engine->engine.flush(std::span<float>(output, samples_of(engine, output_frames)));
    return true;
}

}  // namespace larkspin::stretch_engine
