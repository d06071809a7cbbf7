/*
 * Parses the OpusHead header into the stream counts, channel mapping and speaker layout a decoder
 * is set up with. The size and signature are checked before the fixed fields are read, and the
 * mapping family then decides whether the mapping is implied or taken from a table. For surround
 * files the table is reordered to match the channel mask, so the mask and order helpers must
 * change together.
 */
#include "core/audio_format/opus/opus_head.hpp"

#include <array>
#include <cstring>

namespace larkspin::audio_format::opus {

namespace {

// Bytes up to and including the mapping family at offset 18; the stream counts at 19 and 20 and
// the table at 21 are present only for some families.
constexpr std::size_t kMinHeadSize = 19;
constexpr std::size_t kMappingOffset = 21;

// Little-endian: bytes 0x38, 0x01 give 312. The caller must have checked that at + 1 is in range.
std::uint16_t read_u16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// Positions of the layouts that the surround family defines, in WAVE mask bits.
std::uint64_t family1_mask(std::uint8_t channels) {
    // Each mask has as many bits set as there are channels: 0x3F has six. The 0 for other counts
    // tells layout_for that no positions are known.
    switch (channels) {
        case 1: return media::kFrontCentre;
        case 2: return media::kFrontLeft | media::kFrontRight;
        case 3: return 0x7;
        case 4: return 0x33;
        case 5: return 0x37;
        case 6: return 0x3F;
        case 7: return 0x70F;
        case 8: return 0x63F;
        default: return 0;
    }
}

// The header maps channels in Vorbis order; output channel i takes mapping entry
// order[i] so that libopus writes the channels in the order of the WAVE mask.
std::span<const std::uint8_t> family1_order(std::uint8_t channels) {
    // Static storage is required, since the returned span would otherwise outlive its array.
    static constexpr std::array<std::uint8_t, 3> k3{0, 2, 1};
    static constexpr std::array<std::uint8_t, 4> k4{0, 1, 2, 3};
    static constexpr std::array<std::uint8_t, 5> k5{0, 2, 1, 3, 4};
    static constexpr std::array<std::uint8_t, 6> k6{0, 2, 1, 5, 3, 4};
    static constexpr std::array<std::uint8_t, 7> k7{0, 2, 1, 6, 5, 3, 4};
    static constexpr std::array<std::uint8_t, 8> k8{0, 2, 1, 7, 5, 6, 3, 4};
    switch (channels) {
        case 3: return k3;
        case 4: return k4;
        case 5: return k5;
        case 6: return k6;
        case 7: return k7;
        case 8: return k8;
        // One and two channels need no reordering; the empty span makes the caller's loop do
        // nothing.
        default: return {};
    }
}

media::ChannelsDesc layout_for(std::uint8_t family, std::uint8_t channels) {
    // Family 255 gives channels no speaker meaning, so even two of them are reported as discrete
    // instead of left and right.
    if (family != 255) {
        if (std::uint64_t mask = family1_mask(channels)) return media::ChannelsDesc::positioned(mask);
    }
    return media::ChannelsDesc::discrete_count(channels);
}

}  // namespace

media::Result<OpusSetup> parse_opus_head(std::span<const std::uint8_t> extra) {
    if (extra.empty()) return tl::unexpected(media::Error::decode("opus: missing OpusHead"));
    if (extra.size() < kMinHeadSize || std::memcmp(extra.data(), "OpusHead", 8) != 0) {
        return tl::unexpected(media::Error::decode("opus: extra data is not an OpusHead"));
    }
    // Versions 0 to 15 share the high four bits, and a change there marks an incompatible header.
    if (extra[8] >= 16) return tl::unexpected(media::Error::unsupported("opus: unsupported OpusHead version"));

    OpusSetup setup;
    setup.channels = extra[9];
    if (setup.channels == 0) return tl::unexpected(media::Error::decode("opus: OpusHead declares no channels"));
    setup.pre_skip = read_u16(extra, 10);
    // The gain is signed: bytes 0x00, 0xFF read as 0xFF00 and become -256.
    setup.output_gain = static_cast<std::int16_t>(read_u16(extra, 16));
    setup.family = extra[18];

    switch (setup.family) {
        case 0:
            if (setup.channels > 2) {
                return tl::unexpected(media::Error::decode("opus: mapping family 0 allows at most two channels"));
            }
            // Family 0 carries no table, so one stream is implied, coupled when there are two
            // channels.
            setup.streams = 1;
            setup.coupled_streams = setup.channels == 2 ? 1 : 0;
            setup.mapping = setup.channels == 2 ? std::vector<std::uint8_t>{0, 1} : std::vector<std::uint8_t>{0};
            break;
        case 1:
        case 255: {
            // Must precede the reads at 19 and 20 as well as the table; six channels need 21 + 6 =
            // 27 bytes.
            if (extra.size() < kMappingOffset + setup.channels) {
                return tl::unexpected(media::Error::decode("opus: OpusHead channel mapping table is truncated"));
            }
            setup.streams = extra[19];
            setup.coupled_streams = extra[20];
            // Coupled streams are counted among the streams, so they can't outnumber them.
            if (setup.streams == 0 || setup.coupled_streams > setup.streams) {
                return tl::unexpected(media::Error::decode("opus: OpusHead declares an impossible stream layout"));
            }
            auto table = extra.subspan(kMappingOffset, setup.channels);
            setup.mapping.assign(table.begin(), table.end());
            if (setup.family == 1) {
                auto order = family1_order(setup.channels);
                // Reads from `table`, not from the mapping being overwritten. For six channels,
                // table 0, 4, 1, 2, 3, 5 becomes 0, 1, 4, 5, 2, 3.
                for (std::size_t i = 0; i < order.size(); ++i) setup.mapping[i] = table[order[i]];
            }
            break;
        }
        case 2:
        case 3:
            return tl::unexpected(media::Error::unsupported("opus: ambisonic channel mapping is not supported"));
        default:
            return tl::unexpected(media::Error::unsupported("opus: unknown channel mapping family"));
    }
    setup.layout = layout_for(setup.family, setup.channels);
    return setup;
}

}  // namespace larkspin::audio_format::opus
