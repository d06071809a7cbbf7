/*
 * Turns a channel layout into one loudness weight per channel, and a sample rate into the
 * whole-number factor that reduces it.
 */
#include "core/track_analysis/channel_weights.hpp"

#include <algorithm>
#include <bit>

namespace larkspin::analysis {

namespace {

constexpr std::uint32_t kLowestReducedRate = 11025;
constexpr double kSurroundWeight = 1.41;

double position_weight(std::uint64_t bit) {
    if (bit == media::kLfe || bit == media::kLfe2) return 0.0;
    if (bit == media::kRearLeft || bit == media::kRearRight || bit == media::kSideLeft || bit == media::kSideRight)
        return kSurroundWeight;
    return 1.0;
}

std::vector<double> positioned_weights(std::uint64_t mask) {
    if (mask == 0) return {1.0};
    std::vector<double> weights;
    weights.reserve(static_cast<std::size_t>(std::popcount(mask)));
    // `rest & (~rest + 1)` isolates the lowest set bit and `rest &= rest - 1` clears it, so
    // weights come out in ascending bit order: mask 0b1011 gives bits 1, 2 and 8.
    for (std::uint64_t rest = mask; rest != 0; rest &= rest - 1) weights.push_back(position_weight(rest & (~rest + 1)));
    return weights;
}

std::vector<double> unit_weights(std::size_t count) { return std::vector<double>(std::max<std::size_t>(count, 1), 1.0); }

}  // namespace

std::vector<double> loudness_weights(const media::ChannelsDesc& channels) {
    using Kind = media::ChannelsDesc::Kind;
    switch (channels.kind) {
        case Kind::Positioned: return positioned_weights(channels.mask);
        case Kind::Discrete: return unit_weights(channels.discrete);
        case Kind::Ambisonic: {
            // An ambisonic signal of order n has (n + 1) squared channels: 4 for order 1, 16 for
            // order 3.
            const std::size_t side = static_cast<std::size_t>(channels.ambisonic_order) + 1;
            return unit_weights(side * side);
        }
        case Kind::Custom: return unit_weights(channels.labels.size());
        case Kind::None: break;
    }
    return {1.0};
}

Decimation decimation_for(std::uint32_t sample_rate) {
    const std::uint32_t rate = std::max<std::uint32_t>(sample_rate, 1);
    // Rounding down keeps the reduced rate from falling below 11025: 48000 Hz gives factor 4 and
    // 12000 Hz. For 8000 Hz the division gives 0, raised to 1, and the rate stays.
    const std::uint32_t factor = std::max<std::uint32_t>(rate / kLowestReducedRate, 1);
    return {factor, static_cast<double>(rate) / static_cast<double>(factor)};
}

}  // namespace larkspin::analysis
