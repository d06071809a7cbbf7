// DSD-to-PCM cost on the decoder thread: one 64 KiB step of stereo DSF data per
// iteration, at DSD128 and DSD512 and each filter length of the precision
// setting. The realtime_x counter is seconds of audio converted per second of one
// core (the target at DSD128 is at least 20).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/audio_format/dsd/pcm.hpp"

namespace {

void BM_DsdToPcmStereo(benchmark::State& state) {
    const auto rate = static_cast<std::uint32_t>(state.range(0));
    const auto taps = static_cast<std::uint32_t>(state.range(1));
    larkspin::dsd::DsdHeader header;
    header.channel_count = 2;
    header.sample_rate = rate;
    header.block_size = 4096;
    header.lsb_first = true;
    larkspin::dsd::DsdToPcm converter(header, taps);

    // A busy bit pattern (a running LCG), so no table or branch sees a steady input.
    std::vector<std::uint8_t> step(65'536);
    std::uint32_t x = 12345;
    for (auto& b : step) {
        x = x * 1'103'515'245u + 12'345u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    std::vector<float> out;
    out.reserve(step.size() * 8 / 64 + 64);

    for (auto _ : state) {
        out.clear();
        converter.process(step, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // 65,536 bytes of stereo = 262,144 one-bit samples per channel.
    const double seconds_of_audio = double(state.iterations()) * (step.size() * 8.0 / 2.0) / rate;
    state.counters["realtime_x"] = benchmark::Counter(seconds_of_audio, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_DsdToPcmStereo)
    ->ArgNames({"rate", "taps"})
    ->ArgsProduct({{5'644'800, 22'579'200}, {256, 1024, 2048}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
