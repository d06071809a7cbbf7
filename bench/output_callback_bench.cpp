// Cost of the shared-mode data callback per device buffer: ring read, volume,
// headroom and conversion, for 48 kHz stereo float into the device formats.
// "Mframes/s" is millions of stereo frames per second, which equals frames per microsecond.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/audio/output/convert.hpp"
#include "core/audio/output/shared_render.hpp"

namespace {

using larkspin::output::DeviceSampleFormat;

// Measures the work done for one device buffer, once through the full render path and once through
// the sample conversion alone. Both feed a sine tone into a buffer of 960 samples and report a
// frame rate, so for the 16-bit and 32-bit formats the gap between the two shows what the steps
// around the conversion cost. Producer and consumer of the ring run on the same thread, so no
// contention is measured.
constexpr std::size_t kFrames = 480;  // 10 ms at 48 kHz
constexpr std::size_t kSamples = kFrames * 2;

std::vector<float> tone(std::size_t n)
{
    std::vector<float> v(n);
    // Samples are interleaved, so i / 2 is the frame number and both channels get the same value:
    // samples 2 and 3 both belong to frame 1.
    for (std::size_t i = 0; i < n; ++i)
        v[i] = 0.8F * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i / 2) / 48000.0));
    return v;
}

// T must be the element type that F describes, because the output goes in as a bare pointer with
// the format beside it.
template <class T, DeviceSampleFormat F>
void BM_RenderBlock(benchmark::State& st)
{
    larkspin::audio::PlaybackState state;
    state.volume = 0.8F;
    state.normalize = true;
    auto [producer, consumer] = larkspin::audio::make_ring(larkspin::audio::kSharedRingSamples);
    const auto source = tone(larkspin::audio::kSharedRingSamples);
    std::vector<T> out(kSamples);
    for (auto _ : st) {
        // Refills with the clock paused once less than one block is left. Offering a whole ring's
        // worth at a time keeps these pauses rare.
        if (consumer.queued() < kSamples) {
            st.PauseTiming();
            producer.push(source);
            st.ResumeTiming();
        }
        larkspin::output::render_shared_block(state, consumer, F, 2, out.data(), kSamples);
        benchmark::DoNotOptimize(out.data());
    }
    // kIsRate divides by the elapsed time: a million iterations are 480 million frames, which over
    // 2 seconds gives 240.
    st.counters["Mframes/s"] =
        benchmark::Counter(static_cast<double>(st.iterations() * kFrames) / 1e6, benchmark::Counter::kIsRate);
}

template <class T>
void BM_ConvertOnly(benchmark::State& st)
{
    const auto in = tone(kSamples);
    std::vector<T> out(kSamples);
    for (auto _ : st) {
        // Decided at compile time, so only the call with the argument list for this T is
        // instantiated.
        if constexpr (std::is_same_v<T, std::int16_t>)
            larkspin::output::convert_block(in, std::span(out));
        else
            larkspin::output::convert_block(in, std::span(out), false);
        benchmark::DoNotOptimize(out.data());
    }
    st.counters["Mframes/s"] =
        benchmark::Counter(static_cast<double>(st.iterations() * kFrames) / 1e6, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_RenderBlock<std::int16_t, DeviceSampleFormat::S16>)->Name("render_block/f32_to_s16");
BENCHMARK(BM_RenderBlock<std::int32_t, DeviceSampleFormat::S32>)->Name("render_block/f32_to_s32");
BENCHMARK(BM_RenderBlock<float, DeviceSampleFormat::F32>)->Name("render_block/f32_to_f32");
BENCHMARK(BM_ConvertOnly<std::int16_t>)->Name("convert_only/f32_to_s16");
BENCHMARK(BM_ConvertOnly<std::int32_t>)->Name("convert_only/f32_to_s32");
