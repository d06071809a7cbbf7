// Equaliser cost per block on the decoder thread: stereo, 48 kHz, 512-frame
// blocks, all six bands active. The frames/us counter is the figure to watch.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/dsp/equalizer.hpp"

namespace {

void BM_EqualizerStereo48k512(benchmark::State& state) {
    using namespace larkspin::eq;
    constexpr std::size_t kFrames = 512, kChannels = 2;
    EqBlock block;
    const std::int16_t gains[kBandCount] = {60, -35, 25, -50, 40, 80};
    for (std::size_t i = 0; i < kBandCount; ++i) block.eq_bands[i].store(gains[i]);
    block.eq_enabled.store(1);
    block.eq_changed.store(1);
    Equalizer eq;

    std::vector<float> source(kFrames * kChannels);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = 0.3f * std::sin(0.01f * float(i));
    std::vector<float> buf = source;
    eq.process(buf, kChannels, 48000.0f, block);  // the design happens once, outside the loop

    for (auto _ : state) {
        // Fresh input every block, like decoded audio (re-filtering the output would
        // decay into denormals); the 4 KiB copy is about 1% of the time measured.
        std::copy(source.begin(), source.end(), buf.begin());
        eq.process(buf, kChannels, 48000.0f, block);
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
    const double frames = double(state.iterations()) * kFrames;
    state.counters["frames_per_us"] = benchmark::Counter(frames / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EqualizerStereo48k512);

}  // namespace
