// Sample-rate conversion cost on the decoder thread: 44.1 -> 48 kHz stereo, fed in
// 4,096-frame packets. The realtime_x counter is seconds of audio converted per
// second of one core (the target is at least 150).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/playback/resampler.hpp"

namespace {

void BM_Resample44100To48000Stereo(benchmark::State& state) {
    using larkspin::playback::Resampler;
    constexpr std::size_t kFrames = 4096, kChannels = 2;
    constexpr double kInputRate = 44100.0;
    auto created = Resampler::create(44100, 48000, kChannels);
    if (!created || !created->has_value()) {
        state.SkipWithError("resampler not created");
        return;
    }
    Resampler resampler = std::move(**created);

    std::vector<float> input(kFrames * kChannels);
    for (std::size_t i = 0; i < kFrames; ++i) {
        input[2 * i] = 0.5f * std::sin(0.142f * float(i));
        input[2 * i + 1] = 0.3f * std::sin(0.031f * float(i) + 1.0f);
    }
    std::vector<float> out;
    out.reserve(2 * kFrames * kChannels);

    for (auto _ : state) {
        out.clear();  // keeps capacity: only the conversion is measured
        auto done = resampler.process(input, out);
        benchmark::DoNotOptimize(done);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const double seconds_of_audio = double(state.iterations()) * kFrames / kInputRate;
    state.counters["realtime_x"] = benchmark::Counter(seconds_of_audio, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Resample44100To48000Stereo);

}  // namespace
