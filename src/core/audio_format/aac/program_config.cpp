/*
 * Reads a program configuration element bit by bit and turns its element lists into a channel
 * count and one speaker position per channel. Both entry points deal with the instance tag and
 * then share one body parser, whose reads must keep the order of the bitstream. The three lists of
 * pair flags it fills are what the count and the layout are later computed from, so the two agree
 * on the number of channels.
 */
#include "core/audio_format/aac/program_config.hpp"

#include <array>

namespace larkspin::audio_format::aac {

namespace {

constexpr unsigned kPceElementId = 5;

// Each entry takes five bits, the pair flag and then the tag, so `count` must be the number
// announced earlier in the same element.
std::vector<bool> read_elements(BitReader& r, unsigned count) {
    std::vector<bool> pairs;
    for (unsigned i = 0; i < count; ++i) {
        pairs.push_back(r.read_flag());
        r.skip(4);  // element instance tag
    }
    return pairs;
}

std::size_t channels_of(const std::vector<bool>& pairs) {
    std::size_t n = 0;
    for (bool pair : pairs) n += pair ? 2 : 1;
    return n;
}

}  // namespace

std::size_t ProgramConfig::channels() const {
    return channels_of(front_is_pair) + channels_of(side_is_pair) + channels_of(back_is_pair) + lfe_elements;
}

SpeakerLayout ProgramConfig::speaker_layout() const {
    using namespace media;
    SpeakerLayout out;
    // Front: a centre when the front has an odd count, then pairs from the
    // middle outwards. Positions the WAVE bits lack become 0 or repeat, which
    // makes the mask invalid rather than wrong.
    std::size_t front = channels_of(front_is_pair);
    // Only the first single element of an odd front becomes the centre. With two singles and no
    // pair the count is even, and both get 0.
    bool centre_pending = front % 2 == 1;
    static constexpr std::array<std::array<std::uint64_t, 2>, 2> kFrontPairs{{{kFrontLeft, kFrontRight}, {0x40, 0x80}}};
    std::size_t pair_index = 0;
    for (bool pair : front_is_pair) {
        if (!pair) {
            out.push_back(centre_pending ? kFrontCentre : 0);
            centre_pending = false;
        } else {
            auto bits = pair_index < kFrontPairs.size() ? kFrontPairs[pair_index] : std::array<std::uint64_t, 2>{0, 0};
            out.insert(out.end(), bits.begin(), bits.end());
            ++pair_index;
        }
    }
    for (bool pair : side_is_pair) {
        if (pair) {
            out.push_back(kSideLeft);
            out.push_back(kSideRight);
        } else {
            out.push_back(0);
        }
    }
    for (bool pair : back_is_pair) {
        if (pair) {
            out.push_back(kRearLeft);
            out.push_back(kRearRight);
        } else {
            out.push_back(kRearCentre);
        }
    }
    // LFE positions come last. A front of one single and one pair, a back pair and one LFE give
    // centre, left, right, rear left, rear right, LFE: six entries, as channels() counts.
    for (unsigned i = 0; i < lfe_elements; ++i) out.push_back(kLfe);
    return out;
}

ProgramConfig read_program_config_body(BitReader& r, std::uint8_t instance_tag) {
    ProgramConfig pce;
    pce.instance_tag = instance_tag;
    pce.object_type = static_cast<std::uint8_t>(r.read(2));
    pce.sampling_index = static_cast<std::uint8_t>(r.read(4));
    // All the counts precede the lists they describe, so they are held here until the lists are
    // read. Separate declarators are evaluated left to right, which keeps the reads in stream
    // order.
    unsigned front = r.read(4), side = r.read(4), back = r.read(4), lfe = r.read(2);
    unsigned assoc = r.read(3), cc = r.read(4);
    if (r.read_flag()) r.skip(4);  // mono mixdown
    if (r.read_flag()) r.skip(4);  // stereo mixdown
    if (r.read_flag()) r.skip(3);  // matrix mixdown
    pce.front_is_pair = read_elements(r, front);
    pce.side_is_pair = read_elements(r, side);
    pce.back_is_pair = read_elements(r, back);
    // LFE entries are a bare four-bit tag with no pair flag, so each one counts as a single
    // channel.
    r.skip(4 * lfe);
    pce.lfe_elements = static_cast<std::uint8_t>(lfe);
    r.skip(4 * assoc);
    r.skip(5 * cc);
    r.byte_align();
    unsigned comment_bytes = r.read(8);
    r.skip(8 * comment_bytes);
    return pce;
}

ProgramConfig read_program_config(BitReader& r) {
    auto tag = static_cast<std::uint8_t>(r.read(4));
    return read_program_config_body(r, tag);
}

std::optional<ProgramConfig> leading_program_config(std::span<const std::uint8_t> raw_block) {
    // The zeroed copy gives even an empty block a first byte to test; that byte is 0, so the
    // answer is nullopt. The array must outlive the reader, which may be looking at it.
    std::array<std::uint8_t, 8> padded{};
    std::span<const std::uint8_t> bytes = raw_block;
    if (raw_block.size() < padded.size()) {
        std::copy(raw_block.begin(), raw_block.end(), padded.begin());
        bytes = padded;
    }
    if ((bytes[0] >> 5) != kPceElementId) return std::nullopt;
    BitReader r(bytes);
    r.skip(3);
    // A first byte of 0xA2 is 101 0001 0: the element id is 5 and the tag is 1. The two skips pass
    // those seven bits, leaving the reader on the last bit of the byte, where the object type
    // begins.
    auto tag = static_cast<std::uint8_t>((bytes[0] >> 1) & 0x0F);
    r.skip(4);
    return read_program_config_body(r, tag);
}

}  // namespace larkspin::audio_format::aac
