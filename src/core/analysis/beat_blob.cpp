/*
 * Packs beat times into a compact byte list and reads them back. Both directions work on whole
 * milliseconds, so a round trip returns rounded times, and encoding refuses a list that the fixed
 * field widths cannot hold.
 */
#include "core/analysis/beat_blob.hpp"

#include <cmath>
#include <limits>

namespace larkspin::analysis {
namespace {
constexpr std::uint8_t kBeatBlobFormat = 1;
constexpr std::size_t kBeatBlobHeader = 5;
constexpr std::uint64_t kMaxFirstBeatMs = 0xFFFF'FFFFull;
constexpr std::uint64_t kMaxBeatStepMs = 0xFFFFull;

// Whole milliseconds: negative (and NaN) times count as 0, huge ones saturate.
std::uint64_t whole_ms(double seconds) {
    const double ms = std::round(seconds * 1000.0);
    // Written as a negated comparison because NaN fails every comparison and so lands here too.
    if (!(ms > 0.0)) return 0;
    // The limit is 2^64; converting a double that large to a 64-bit integer would be undefined.
    if (ms >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(ms);
}
}  // namespace

namespace beats {
std::optional<std::vector<std::uint8_t>> encode(std::span<const double> seconds) {
    if (seconds.empty()) return std::nullopt;
    const std::uint64_t first = whole_ms(seconds[0]);
    if (first > kMaxFirstBeatMs) return std::nullopt;
    std::vector<std::uint8_t> blob;
    blob.reserve(kBeatBlobHeader + 2 * (seconds.size() - 1));
    blob.push_back(kBeatBlobFormat);
    for (int shift = 0; shift < 32; shift += 8) blob.push_back(static_cast<std::uint8_t>(first >> shift));
    std::uint64_t previous = first;
    for (std::size_t i = 1; i < seconds.size(); ++i) {
        const std::uint64_t ms = whole_ms(seconds[i]);
        // The order test comes first because the unsigned subtraction would wrap for a beat
        // earlier than the previous one. Equal times pass as a step of 0.
        if (ms < previous || ms - previous > kMaxBeatStepMs) return std::nullopt;
        // Steps are taken between rounded times, so rounding errors do not add up along the list.
        // Beats at 0.5 and 1.0004 s become 500 and 1000 ms, and the step 500 is stored as the
        // bytes 244, 1.
        const std::uint64_t step = ms - previous;
        blob.push_back(static_cast<std::uint8_t>(step));
        blob.push_back(static_cast<std::uint8_t>(step >> 8));
        previous = ms;
    }
    return blob;
}
}  // namespace beats

std::optional<std::vector<double>> decode_beats(std::span<const std::uint8_t> blob) {
    // Five header bytes plus two per step always give an odd length, so an even one means a step
    // was cut in half.
    if (blob.size() < kBeatBlobHeader || blob.size() % 2 == 0 || blob[0] != kBeatBlobFormat) return std::nullopt;
    std::uint64_t ms = static_cast<std::uint64_t>(blob[1]) | (static_cast<std::uint64_t>(blob[2]) << 8) |
                       (static_cast<std::uint64_t>(blob[3]) << 16) | (static_cast<std::uint64_t>(blob[4]) << 24);
    std::vector<double> seconds;
    seconds.reserve(1 + (blob.size() - kBeatBlobHeader) / 2);
    seconds.push_back(static_cast<double>(ms) / 1000.0);
    for (std::size_t i = kBeatBlobHeader; i + 1 < blob.size(); i += 2) {
        ms += static_cast<std::uint64_t>(blob[i]) | (static_cast<std::uint64_t>(blob[i + 1]) << 8);
        seconds.push_back(static_cast<double>(ms) / 1000.0);
    }
    return seconds;
}

}  // namespace larkspin::analysis
