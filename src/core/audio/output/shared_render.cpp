#include "core/audio/output/shared_render.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "core/audio/output/convert.hpp"

namespace larkspin::output {
namespace {

constexpr std::size_t kChunk = 256;

void convert_into(DeviceSampleFormat format, std::span<const float> in, void* out, std::size_t offset) noexcept
{
    const std::size_t n = in.size();
    switch (format) {
    case DeviceSampleFormat::F32:
        convert_block(in, std::span(static_cast<float*>(out) + offset, n));
        break;
    case DeviceSampleFormat::F64:
        convert_block(in, std::span(static_cast<double*>(out) + offset, n));
        break;
    case DeviceSampleFormat::S16:
        convert_block(in, std::span(static_cast<std::int16_t*>(out) + offset, n));
        break;
    case DeviceSampleFormat::U16:
        convert_block(in, std::span(static_cast<std::uint16_t*>(out) + offset, n));
        break;
    case DeviceSampleFormat::S24In32:
        convert_block(in, std::span(static_cast<std::int32_t*>(out) + offset, n), true);
        break;
    case DeviceSampleFormat::S32:
        convert_block(in, std::span(static_cast<std::int32_t*>(out) + offset, n), false);
        break;
    }
}

void fill_silence(DeviceSampleFormat format, void* out, std::size_t samples) noexcept
{
    const std::array<float, kChunk> zeros{};
    for (std::size_t done = 0; done < samples;) {
        const std::size_t n = std::min(kChunk, samples - done);
        convert_into(format, std::span(zeros.data(), n), out, done);
        done += n;
    }
}

// Takes samples for every position of `chunk`; a dry ring gives 0.0 at that position
// only. Returns how many came from the ring.
std::size_t take_from_ring(audio::RingConsumer& ring, std::span<float> chunk) noexcept
{
    std::size_t taken = 0;
    for (std::size_t pos = 0; pos < chunk.size();) {
        const std::size_t got = ring.pop_into(chunk.subspan(pos));
        taken += got;
        pos += got;
        if (pos < chunk.size())
            chunk[pos++] = 0.0F;
    }
    return taken;
}

}  // namespace

std::size_t sample_bytes(DeviceSampleFormat f) noexcept
{
    switch (f) {
    case DeviceSampleFormat::F64:
        return 8;
    case DeviceSampleFormat::S16:
    case DeviceSampleFormat::U16:
        return 2;
    default:
        return 4;
    }
}

OutputSampleFormat recorded_format(DeviceSampleFormat f) noexcept
{
    switch (f) {
    case DeviceSampleFormat::F32:
        return OutputSampleFormat::F32;
    case DeviceSampleFormat::F64:
        return OutputSampleFormat::Unknown;
    case DeviceSampleFormat::S16:
        return OutputSampleFormat::S16;
    case DeviceSampleFormat::U16:
        return OutputSampleFormat::U16;
    case DeviceSampleFormat::S24In32:
        return OutputSampleFormat::S24In32;
    case DeviceSampleFormat::S32:
        return OutputSampleFormat::S32;
    }
    return OutputSampleFormat::Unknown;
}

void render_shared_block(audio::PlaybackState& state, audio::RingConsumer& ring, DeviceSampleFormat format,
                         void* out, std::size_t samples) noexcept
{
    if (state.paused.load(std::memory_order_relaxed)) {
        fill_silence(format, out, samples);
        return;
    }
    if (state.flushing.load(std::memory_order_relaxed)) {
        ring.discard_all();
        fill_silence(format, out, samples);
        return;
    }
    const float volume = state.volume.load(std::memory_order_relaxed);
    const float headroom = state.normalize.load(std::memory_order_relaxed) ? kNormalizeHeadroom : 1.0F;
    std::array<float, kChunk> chunk;
    std::uint64_t counted = 0;
    for (std::size_t done = 0; done < samples;) {
        const std::size_t n = std::min(kChunk, samples - done);
        const std::span<float> block(chunk.data(), n);
        counted += take_from_ring(ring, block);
        apply_gain(block, volume, headroom);
        convert_into(format, block, out, done);
        done += n;
    }
    if (counted > 0)
        state.output_samples.fetch_add(counted, std::memory_order_relaxed);
    ring.wake_producer();
}

}  // namespace larkspin::output
