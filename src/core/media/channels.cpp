/*
 * Works out which speaker position each channel has and turns the difference between two layouts
 * into a list of gains from source to output channels. Layouts come from channel counts, speaker
 * masks, decoder descriptions or a packed 64-bit form; where one of these does not fit, the
 * default for the channel count is used. ChannelMixer builds its routes once, at construction, and
 * applies them to every frame. A layout's index order is the sample order within a frame.
 */
#include "core/media/channels.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace larkspin::channels {
namespace {

using P = ChannelPos;

constexpr float kHalfPower = 0.70710677f;  // nearest float to 1 / sqrt(2)

constexpr P kEightChannels[] = {P::FrontLeft, P::FrontRight, P::FrontCentre, P::Lfe,
                                P::RearLeft,  P::RearRight,  P::SideLeft,    P::SideRight};

// Bits follow the speaker order of the WAVE channel mask. Several bits share one position (11, 13
// and 16 are all TopCentre), so a layout made from a mask can hold a position twice; find returns
// the first.
P position_of_mask_bit(unsigned bit) {
    switch (bit) {
        case 0: return P::FrontLeft;
        case 1: return P::FrontRight;
        case 2: return P::FrontCentre;
        case 3: return P::Lfe;
        case 4: return P::RearLeft;
        case 5: return P::RearRight;
        case 6: return P::FrontLeftCentre;
        case 7: return P::FrontRightCentre;
        case 8: return P::RearCentre;
        case 9: return P::SideLeft;
        case 10: return P::SideRight;
        case 11: return P::TopCentre;  // top centre
        case 12: return P::TopLeft;    // top front left
        case 13: return P::TopCentre;  // top front centre
        case 14: return P::TopRight;   // top front right
        case 15: return P::TopLeft;    // top back left
        case 16: return P::TopCentre;  // top back centre
        case 17: return P::TopRight;   // top back right
        default: return P::Other;
    }
}

std::optional<std::uint64_t> find(const Layout& layout, P pos) {
    const auto it = std::find(layout.begin(), layout.end(), pos);
    if (it == layout.end()) return std::nullopt;
    return static_cast<std::uint64_t>(it - layout.begin());
}

bool has(const Layout& layout, P pos) { return find(layout, pos).has_value(); }

bool is_surround(P p) {
    return p == P::RearLeft || p == P::RearRight || p == P::SideLeft || p == P::SideRight;
}

P surround_substitute(P p) {
    switch (p) {
        case P::RearLeft: return P::SideLeft;
        case P::SideLeft: return P::RearLeft;
        case P::RearRight: return P::SideRight;
        default: return P::RearRight;  // SideRight
    }
}

bool is_left_surround(P p) { return p == P::RearLeft || p == P::SideLeft; }

// Answers for left positions only, so mirror_pairs lists each pair once, left first.
std::optional<P> mirror_of(P p) {
    switch (p) {
        case P::FrontLeft: return P::FrontRight;
        case P::RearLeft: return P::RearRight;
        case P::FrontLeftCentre: return P::FrontRightCentre;
        case P::SideLeft: return P::SideRight;
        case P::TopLeft: return P::TopRight;
        default: return std::nullopt;
    }
}

// Routes for one source channel at index s with position p, by the first rule
// that applies; `surround_gain` is the gain of a surround channel kept as a
// surround channel (lower when four surround channels fold into fewer).
void routes_for_channel(std::uint64_t s, P p, const Layout& out, float surround_gain, std::vector<Route>& routes) {
    // Returns false and adds nothing when the output lacks the position, which lets callers chain
    // fallbacks with ||.
    const auto add = [&](P to, float gain) {
        if (auto i = find(out, to)) {
            routes.push_back({s, *i, gain});
            return true;
        }
        return false;
    };
    const bool centre = has(out, P::FrontCentre);
    const bool front_lr = has(out, P::FrontLeft) && has(out, P::FrontRight);
    const auto add_front_lr = [&](float gain) {
        add(P::FrontLeft, gain);
        add(P::FrontRight, gain);
    };

    if (is_surround(p)) {
        // The chain stops at the first position the output has: the same place, rear for side or
        // side for rear, rear centre, then the front of the same side. RearLeft into stereo ends
        // at FrontLeft with 0.7071.
        if (add(p, surround_gain) || add(surround_substitute(p), surround_gain) || add(P::RearCentre, kHalfPower) ||
            add(is_left_surround(p) ? P::FrontLeft : P::FrontRight, kHalfPower))
            return;
        add(P::FrontCentre, 0.5f);
        return;
    }
    if (p == P::Other) {
        // An unnamed channel stays at its own index if the output has an unnamed one there;
        // otherwise even indices go left and odd ones right.
        if (s < out.size() && out[s] == P::Other) {
            routes.push_back({s, s, 1.0f});
            return;
        }
        if (add(s % 2 == 0 ? P::FrontLeft : P::FrontRight, kHalfPower)) return;
        add(P::FrontCentre, 0.5f);
        return;
    }
    if (add(p, 1.0f)) return;
    switch (p) {
        case P::FrontLeft:
        case P::FrontRight:
            if (centre) add(P::FrontCentre, kHalfPower);
            return;
        case P::FrontCentre:
            if (front_lr) add_front_lr(kHalfPower);
            return;
        case P::FrontLeftCentre:
        case P::TopLeft:
            if (!add(P::FrontLeft, kHalfPower)) add(P::FrontCentre, 0.5f);
            return;
        case P::FrontRightCentre:
        case P::TopRight:
            if (!add(P::FrontRight, kHalfPower)) add(P::FrontCentre, 0.5f);
            return;
        case P::RearCentre:
            // Pairs are tried from the rear to the front and need both sides, so the channel is
            // not pulled to one side.
            if (has(out, P::RearLeft) && has(out, P::RearRight)) {
                add(P::RearLeft, kHalfPower);
                add(P::RearRight, kHalfPower);
            } else if (has(out, P::SideLeft) && has(out, P::SideRight)) {
                add(P::SideLeft, kHalfPower);
                add(P::SideRight, kHalfPower);
            } else if (front_lr) {
                add_front_lr(kHalfPower);
            } else {
                add(P::FrontCentre, kHalfPower);
            }
            return;
        case P::TopCentre:
            if (front_lr)
                add_front_lr(0.5f);
            else
                add(P::FrontCentre, 0.5f);
            return;
        default:  // Lfe: dropped when the output has none
            return;
    }
}

// Scales all gains down when some output channel could exceed full scale.
void normalise(std::vector<Route>& routes, std::size_t output_channels) {
    std::vector<float> sums(output_channels, 0.0f);
    for (const Route& r : routes)
        if (r.output < sums.size()) sums[r.output] += r.gain;
    float largest = 0.0f;
    for (float sum : sums)
        if (!std::isnan(sum)) largest = std::max(largest, sum);
    // One divisor for all routes keeps the balance between channels. Stereo to mono: 0.7071 +
    // 0.7071 = 1.4142, so both gains become 0.5. 5.1 to stereo: 1 + 0.7071 + 0.7071 = 2.4142 per
    // side, giving 0.4142 for the front and 0.2929 for centre and surround.
    if (largest > 1.0f)
        for (Route& r : routes) r.gain /= largest;
}

std::vector<Route> build_routes(const Layout& source, const Layout& out) {
    std::vector<Route> routes;
    // A single channel goes to both fronts at full gain whatever its position, not at 0.7071 as a
    // centre channel in a larger layout would.
    if (source.size() == 1) {
        const auto left = find(out, P::FrontLeft);
        const auto right = find(out, P::FrontRight);
        if (left && right) {
            routes.push_back({0, *left, 1.0f});
            routes.push_back({0, *right, 1.0f});
        } else if (auto centre = find(out, P::FrontCentre)) {
            routes.push_back({0, *centre, 1.0f});
        } else {
            // With an empty output this index does not exist; normalise and apply skip such
            // routes.
            routes.push_back({0, 0, 1.0f});
        }
    } else {
        const bool source_has_all_surround = has(source, P::RearLeft) && has(source, P::RearRight) &&
                                             has(source, P::SideLeft) && has(source, P::SideRight);
        const bool out_has_all_surround =
            has(out, P::RearLeft) && has(out, P::RearRight) && has(out, P::SideLeft) && has(out, P::SideRight);
        // 7.1 into 5.1 puts RearLeft and SideLeft on the same output; at 0.7071 each they sum to
        // 1.4142, and normalise brings them to 0.5 and the front channels to 0.7071.
        const float surround_gain = source_has_all_surround && !out_has_all_surround ? kHalfPower : 1.0f;
        for (std::uint64_t s = 0; s < source.size(); ++s) routes_for_channel(s, source[s], out, surround_gain, routes);
    }
    normalise(routes, out.size());
    return routes;
}

}  // namespace

Layout default_layout(std::uint64_t channels) {
    switch (channels) {
        case 0: return {};
        case 1: return {P::FrontCentre};
        case 2: return {P::FrontLeft, P::FrontRight};
        case 3: return {P::FrontLeft, P::FrontRight, P::FrontCentre};
        case 4: return {P::FrontLeft, P::FrontRight, P::RearLeft, P::RearRight};
        case 5: return {P::FrontLeft, P::FrontRight, P::FrontCentre, P::RearLeft, P::RearRight};
        case 6: return {P::FrontLeft, P::FrontRight, P::FrontCentre, P::Lfe, P::RearLeft, P::RearRight};
        case 7: return {P::FrontLeft, P::FrontRight, P::FrontCentre, P::Lfe, P::RearLeft, P::RearRight, P::RearCentre};
        default: {
            Layout layout(std::begin(kEightChannels), std::end(kEightChannels));
            layout.resize(channels, P::Other);
            return layout;
        }
    }
}

Layout layout_from_mask(std::uint32_t mask, std::uint64_t channels) {
    // A mask whose bit count differs from the channel count cannot be matched to the samples and
    // is ignored.
    if (static_cast<std::uint64_t>(std::popcount(mask)) != channels) return default_layout(channels);
    Layout layout;
    // Channels are taken in ascending bit order: mask 0x3F gives front left, front right, centre,
    // LFE, rear left, rear right. Bits from 18 up become Other.
    for (unsigned bit = 0; bit < 32; ++bit)
        if (mask & (std::uint32_t{1} << bit)) layout.push_back(position_of_mask_bit(bit));
    // A lone channel counts as centre whichever bit was set, as in default_layout(1).
    if (layout.size() == 1) layout[0] = P::FrontCentre;
    return layout;
}

Layout layout_from_channels(const media::ChannelsDesc& desc) {
    using Kind = media::ChannelsDesc::Kind;
    switch (desc.kind) {
        case Kind::Positioned: {
            const auto count = static_cast<std::uint64_t>(std::popcount(desc.mask));
            // layout_from_mask takes 32 bits; cutting off a higher bit would lose a channel, so
            // such masks get the default for their count.
            if (desc.mask >> 32 != 0) return default_layout(count);
            return layout_from_mask(static_cast<std::uint32_t>(desc.mask), count);
        }
        case Kind::Discrete: return default_layout(desc.discrete);
        case Kind::Ambisonic: {
            const std::uint64_t side = std::uint64_t{desc.ambisonic_order} + 1;
            return default_layout(side * side);
        }
        case Kind::Custom: return default_layout(desc.labels.size());
        case Kind::None: break;
    }
    return {};
}

// Four bits per channel, channel 0 lowest, so 16 channels fill the 64 bits; 0 stands for an empty
// or longer layout. unpack_layout stops at the first zero nibble, so a round trip needs position
// values from 1 to 15.
std::uint64_t pack_layout(const Layout& layout) {
    if (layout.empty() || layout.size() > 16) return 0;
    std::uint64_t packed = 0;
    for (std::size_t i = 0; i < layout.size(); ++i)
        packed |= (static_cast<std::uint64_t>(layout[i]) & 0xF) << (4 * i);
    return packed;
}

Layout unpack_layout(std::uint64_t packed, std::uint16_t channels) {
    std::size_t count = 0;
    while (count < 16 && ((packed >> (4 * count)) & 0xF) != 0) ++count;
    // Also the way out for a packed 0, which yields default_layout(channels).
    if (count != channels) return default_layout(channels);
    Layout layout;
    layout.reserve(count);
    for (std::size_t i = 0; i < count; ++i) layout.push_back(static_cast<P>((packed >> (4 * i)) & 0xF));
    return layout;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> front_pair(const Layout& layout) {
    const auto left = find(layout, P::FrontLeft);
    const auto right = find(layout, P::FrontRight);
    if (!left || !right) return std::nullopt;
    return std::pair{*left, *right};
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> mirror_pairs(const Layout& layout) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
    for (std::uint64_t i = 0; i < layout.size(); ++i) {
        const auto mirror = mirror_of(layout[i]);
        if (!mirror) continue;
        if (auto j = find(layout, *mirror)) pairs.emplace_back(i, *j);
    }
    return pairs;
}

// Weights that turn one frame into a mono value. For at most two output channels, a layout with
// both fronts uses just those at 0.5 each; otherwise the gains of a mix to the centre are taken.
std::vector<float> mix_matrix(const Layout& layout, std::uint64_t output_channels) {
    std::vector<float> weights(layout.size(), 0.0f);
    if (output_channels <= 2) {
        if (auto pair = front_pair(layout)) {
            weights[pair->first] = 0.5f;
            weights[pair->second] = 0.5f;
            return weights;
        }
    }
    // Equal layouts make a mixer without routes, which would leave the weight at 0.
    if (layout == Layout{P::FrontCentre}) return {1.0f};
    const ChannelMixer mixer(layout, {P::FrontCentre});
    if (mixer.routes())
        for (const Route& r : *mixer.routes())
            if (r.source < weights.size()) weights[r.source] = r.gain;
    return weights;
}

ChannelMixer::ChannelMixer(Layout source, Layout output) : source_(std::move(source)), output_(std::move(output)) {
    // Compares the members, as the parameters have been moved from. Unset routes mean equal
    // layouts and a plain copy in apply.
    if (source_ != output_) routes_ = build_routes(source_, output_);
}

void ChannelMixer::apply(std::span<const float> samples, std::vector<float>& out) const {
    const std::size_t in_ch = source_.size();
    const std::size_t out_ch = output_.size();
    if (in_ch == 0 || out_ch == 0) return;
    if (!routes_) {
        out.insert(out.end(), samples.begin(), samples.end());
        return;
    }
    // Rounds down: 7 stereo samples mix as 3 frames and the last sample is dropped.
    const std::size_t frames = samples.size() / in_ch;
    const std::size_t base = out.size();
    // Zero-filled because the routes add into it: several sources may share an output, and an
    // output without a route stays silent.
    out.resize(base + frames * out_ch, 0.0f);
    float* dst = out.data() + base;
    const float* src = samples.data();
    for (std::size_t f = 0; f < frames; ++f, dst += out_ch, src += in_ch)
        for (const Route& r : *routes_)
            if (r.output < out_ch) dst[r.output] += src[r.source] * r.gain;
}

}  // namespace larkspin::channels
