/*
 * Rebuilds absolute beat times by adding up the stored distances. For example, a first beat of
 * 1000 ms followed by a distance of 500 yields 1.0 and 1.5 seconds.
 */
#include "app/audio/next_track/beat_blob.hpp"

namespace larkspin::next_track {
namespace {
constexpr std::uint8_t kBeatBlobFormat = 1;
constexpr std::size_t kBeatBlobHeader = 5;
}  // namespace

std::optional<std::vector<double>> decode_beats(std::span<const std::uint8_t> blob) {
    // Five header bytes plus two per further beat always make an odd size, so an even one means a
    // cut or foreign blob.
    if (blob.size() < kBeatBlobHeader || blob.size() % 2 == 0 || blob[0] != kBeatBlobFormat) return std::nullopt;
    std::uint64_t ms = static_cast<std::uint64_t>(blob[1]) | (static_cast<std::uint64_t>(blob[2]) << 8) |
                       (static_cast<std::uint64_t>(blob[3]) << 16) | (static_cast<std::uint64_t>(blob[4]) << 24);
    std::vector<double> seconds;
    seconds.reserve(1 + (blob.size() - kBeatBlobHeader) / 2);
    seconds.push_back(static_cast<double>(ms) / 1000.0);
    for (std::size_t i = kBeatBlobHeader; i + 1 < blob.size(); i += 2) {
        // The sum stays in whole milliseconds and is divided only for output, so rounding does not
        // build up along the track.
        ms += static_cast<std::uint64_t>(blob[i]) | (static_cast<std::uint64_t>(blob[i + 1]) << 8);
        seconds.push_back(static_cast<double>(ms) / 1000.0);
    }
    return seconds;
}

}  // namespace larkspin::next_track
