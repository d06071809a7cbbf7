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

// Fills `block` from the ring a whole frame at a time: a frame the ring does not
// hold whole yet is played as silence and the next frame tries again. A lone
// silent sample would move every later sample to the next channel for the rest
// of the stream (left on the right), and a dry ring is an everyday thing: the
// producer may push while this runs, or a frame may arrive in two pushes.
// `block` is whole frames but for a short last one. Returns how many samples
// came from the ring.
std::size_t take_from_ring(audio::RingConsumer& ring, std::span<float> block, std::size_t channels) noexcept
{
    std::size_t taken = 0;
    for (std::size_t pos = 0; pos < block.size();) {
        const std::size_t room = (block.size() - pos) / channels * channels;
        // Only this end takes, so all of these are still there for the pop.
        const std::size_t ready = std::min(room, ring.queued() / channels * channels);
        if (ready > 0) {
            const std::size_t got = ring.pop_into(block.subspan(pos, ready));
            taken += got;
            pos += got;
            continue;
        }
        const std::size_t gap = std::min(channels, block.size() - pos);
        std::fill_n(block.begin() + static_cast<std::ptrdiff_t>(pos), gap, 0.0F);
        pos += gap;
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
                         std::uint16_t channels, void* out, std::size_t samples) noexcept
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
    // Each working block is whole frames, so a frame never straddles two.
    const std::size_t frame = std::clamp<std::size_t>(channels, 1, kChunk);
    const std::size_t block_samples = kChunk / frame * frame;
    std::array<float, kChunk> chunk;
    std::uint64_t counted = 0;
    for (std::size_t done = 0; done < samples;) {
        const std::size_t n = std::min(block_samples, samples - done);
        const std::span<float> block(chunk.data(), n);
        counted += take_from_ring(ring, block, frame);
        apply_gain(block, volume, headroom);
        convert_into(format, block, out, done);
        done += n;
    }
    if (counted > 0)
        state.output_samples.fetch_add(counted, std::memory_order_relaxed);
    ring.wake_producer();
}

}  // namespace larkspin::output
