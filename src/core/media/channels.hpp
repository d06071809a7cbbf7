#pragma once
// Where each channel of an interleaved signal belongs, and the mapping of a signal
// from one channel layout to another. A layout is the list of positions in
// interleaving order; it packs into 64 bits (one nibble per channel) for callers
// that store layouts in atomics or settings.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/media/channels_desc.hpp"

namespace larkspin::channels {

// Codes are stored (packed layouts), so the values are fixed. 0 is not a
// position: it ends a packed layout.
enum class ChannelPos : std::uint8_t {
    FrontLeft = 1,
    FrontRight = 2,
    FrontCentre = 3,
    Lfe = 4,
    RearLeft = 5,
    RearRight = 6,
    FrontLeftCentre = 7,
    FrontRightCentre = 8,
    RearCentre = 9,
    SideLeft = 10,
    SideRight = 11,
    TopLeft = 12,
    TopRight = 13,
    TopCentre = 14,
    Other = 15,
};

using Layout = std::vector<ChannelPos>;

// The usual layout for a channel count: mono is FrontCentre, 6 is 5.1, 8 is 7.1;
// channels beyond 8 are Other.
Layout default_layout(std::uint64_t channels);

// Layout from a WAVE extensible speaker mask. A mask whose set-bit count differs
// from `channels` is not trusted and gives the default layout; a single channel is
// always FrontCentre.
Layout layout_from_mask(std::uint32_t mask, std::uint64_t channels);

// Layout of a decoded buffer's channel description.
Layout layout_from_channels(const media::ChannelsDesc& desc);

// Channel i in bits 4i..4i+3; 0 for an empty layout or one of more than 16
// channels.
std::uint64_t pack_layout(const Layout& layout);

// Inverse of pack_layout; a packed value whose channel count differs from
// `channels` gives the default layout for `channels`.
Layout unpack_layout(std::uint64_t packed, std::uint16_t channels);

// Indexes of the first FrontLeft and the first FrontRight, when both exist.
std::optional<std::pair<std::uint64_t, std::uint64_t>> front_pair(const Layout& layout);

// (left, right) index pairs for balance and width: each left-side channel in
// ascending order with the first channel at its mirrored position; unmatched
// channels are left out.
std::vector<std::pair<std::uint64_t, std::uint64_t>> mirror_pairs(const Layout& layout);

// Weights, one per source channel, that fold the layout into one channel.
std::vector<float> mix_matrix(const Layout& layout, std::uint64_t output_channels);

struct Route {
    std::uint64_t source = 0;
    std::uint64_t output = 0;
    float gain = 0.0f;

    bool operator==(const Route&) const = default;
};

// Maps interleaved frames of one layout to another by a fixed list of weighted
// routes, normalised so that no output channel can exceed full scale from
// full-scale inputs. Built once per pair of layouts; a value type, cheap to keep
// next to the layouts it was built for (see `built_for`).
class ChannelMixer {
public:
    ChannelMixer(Layout source, Layout output);

    // Appends the mapped whole frames of `samples` (interleaved in the source
    // layout) to `out`; a trailing partial frame is ignored. Nothing is appended
    // when either layout is empty; a pass-through mixer appends the samples
    // unchanged. Allocates only by growing `out`.
    void apply(std::span<const float> samples, std::vector<float>& out) const;

    bool built_for(const Layout& source, const Layout& output) const {
        return source == source_ && output == output_;
    }
    bool passthrough() const { return !routes_.has_value(); }
    // None for a pass-through mixer.
    const std::optional<std::vector<Route>>& routes() const { return routes_; }
    const Layout& source_layout() const { return source_; }
    const Layout& output_layout() const { return output_; }
    std::uint64_t source_channels() const { return source_.size(); }
    std::uint64_t output_channels() const { return output_.size(); }

private:
    Layout source_;
    Layout output_;
    std::optional<std::vector<Route>> routes_;
};

}  // namespace larkspin::channels
