/*
 * Records a sink's monitor through parec into a raw file and measures that file in fixed blocks.
 * The analysis reads the capture afresh on each call, so it can run while the recorder is still
 * writing. Loudness and frequency come from the left channel alone, and main_frequency works on
 * blocks already measured.
 */
#include "support/sink_tones.hpp"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>

#include "support/wait.hpp"

namespace larkspin::test {
namespace {

constexpr int kBlockFrames = kSinkRate * kToneBlockMs / 1000;
constexpr float kAudiblePeak = 0.05F;
// The sign is taken only beyond this, so low noise adds no crossings.
constexpr float kHysteresis = 0.04F;

// Needs the whole block present in `raw`, which the loop in tone_blocks ensures. Each frame is 4
// bytes, the left sample first.
ToneBlock block_at(const std::vector<char>& raw, std::size_t block) {
    float peak = 0;
    int crossings = 0;
    int side = 0;
    for (int i = 0; i < kBlockFrames; ++i) {
        std::int16_t left = 0;
        std::memcpy(&left, raw.data() + (block * kBlockFrames + static_cast<std::size_t>(i)) * 4, 2);
        const float x = static_cast<float>(left) / 32768.0F;
        peak = std::max(peak, std::abs(x));
        const int now = x > kHysteresis ? 1 : x < -kHysteresis ? -1 : 0;
        if (now != 0 && side != 0 && now != side) ++crossings;
        // A sample inside the dead band keeps the last side, so a slow pass through zero still
        // counts once.
        if (now != 0) side = now;
    }
    // Two crossings make a cycle: 88 in 100 ms are 44 cycles, so 440 Hz.
    return ToneBlock{peak > kAudiblePeak, crossings / 2.0 * (1000.0 / kToneBlockMs)};
}

}  // namespace

std::unique_ptr<Program> record_sink(const std::string& sink, const std::filesystem::path& capture) {
    const auto folder = capture.parent_path();
    auto recording = std::make_unique<Program>(
        Launch{{"parec", "--device=" + sink + ".monitor", "--format=s16le", "--rate=" + std::to_string(kSinkRate),
                "--channels=2", "--raw", "--latency-msec=10"},
               program_env(folder / "parec"), capture, folder / "parec.err"});
    // The existence test comes first, as file_size throws for a missing file.
    const bool started = wait_until(
        [&] { return std::filesystem::exists(capture) && std::filesystem::file_size(capture) > kSinkRate * 4 / 5; },
        std::chrono::seconds(5));
    return started ? std::move(recording) : nullptr;
}

std::vector<ToneBlock> tone_blocks(const std::filesystem::path& capture) {
    std::ifstream in(capture, std::ios::binary);
    const std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t frames = raw.size() / 4;
    std::vector<ToneBlock> out;
    // A partial last block is left out: 10000 frames give two blocks of 4800.
    for (std::size_t b = 0; (b + 1) * kBlockFrames <= frames; ++b) out.push_back(block_at(raw, b));
    return out;
}

int audible_ms(const std::filesystem::path& capture) {
    int n = 0;
    for (const ToneBlock& b : tone_blocks(capture)) n += b.audible ? kToneBlockMs : 0;
    return n;
}

double main_frequency(const std::vector<ToneBlock>& blocks, std::size_t from) {
    std::map<int, int> votes;
    for (std::size_t i = from; i < blocks.size(); ++i)
        if (blocks[i].audible) ++votes[static_cast<int>(std::lround(blocks[i].hz / 10.0))];
    // Votes run from low to high and only a larger count replaces the best, so a tie goes to the
    // lower frequency.
    int best = 0;
    int count = 0;
    for (const auto& [tens, n] : votes)
        if (n > count) std::tie(best, count) = std::tie(tens, n);
    return best * 10.0;
}

}  // namespace larkspin::test
