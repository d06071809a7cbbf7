// Throughput of BLAKE3 over a file-sized buffer: the SIMD-dispatching C library
// behind core/hash against the earlier portable C++ code. Reported as bytes per
// second (MB/s in the counters).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "core/hash/blake3.hpp"
#include "blake3_portable_reference.inc"

namespace {

std::string bench_input(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t x = 0x12345678;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<char>(x >> 24);
    }
    return bytes;
}

// Files are read and hashed in 1 MiB pieces by the scanner; hash the same way.
template <typename HasherType>
void hash_in_pieces(benchmark::State& state) {
    const auto input = bench_input(static_cast<std::size_t>(state.range(0)));
    constexpr std::size_t kPiece = 1 << 20;
    for (auto _ : state) {
        HasherType h;
        for (std::size_t at = 0; at < input.size(); at += kPiece) h.update(std::string_view(input).substr(at, kPiece));
        auto digest = h.finish();
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_Blake3Simd(benchmark::State& state) { hash_in_pieces<larkspin::blake3::Hasher>(state); }
void BM_Blake3PortableOld(benchmark::State& state) { hash_in_pieces<portable_blake3::Hasher>(state); }

BENCHMARK(BM_Blake3Simd)->Arg(64 << 10)->Arg(16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blake3PortableOld)->Arg(64 << 10)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
