// Time-stretch cost on the decoder thread: speed 1.25 with the pitch kept, stereo
// 44.1 kHz, fed in 4,096-frame chunks. The realtime_x counter is seconds of input
// audio stretched per second of one core (the target is at least 50).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/playback/stretch/stretcher.hpp"

namespace {

void BM_Stretch125Stereo44100(benchmark::State& state) {
    using larkspin::playback::Stretcher;
    constexpr std::size_t kFrames = 4096, kChannels = 2;
    constexpr double kRate = 44100.0;
    auto created = Stretcher::create(44100, kChannels, 1.25);
    if (!created) {
        state.SkipWithError("stretcher not created");
        return;
    }
    Stretcher stretcher = std::move(*created);

    // Music-like input: a few partials and some noise, so no band is silent.
    std::vector<float> input(kFrames * kChannels);
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < kFrames; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const float n = float(noise >> 8) * 0x1p-24f - 0.5f;
        const float t = float(i);
        input[2 * i] = 0.3f * std::sin(0.0627f * t) + 0.1f * std::sin(0.31f * t) + 0.05f * n;
        input[2 * i + 1] = 0.3f * std::sin(0.0419f * t + 1.0f) + 0.1f * std::sin(0.52f * t) + 0.05f * n;
    }
    std::vector<float> out;
    out.reserve(2 * kFrames * kChannels);

    for (auto _ : state) {
        out.clear();  // keeps capacity: only the stretching is measured
        auto done = stretcher.feed(input, out);
        benchmark::DoNotOptimize(done);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const double seconds_of_audio = double(state.iterations()) * kFrames / kRate;
    state.counters["realtime_x"] = benchmark::Counter(seconds_of_audio, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Stretch125Stereo44100);

}  // namespace
