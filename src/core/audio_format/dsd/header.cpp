/*
 * Gives the header parsers their shared rate check, layout choice and error texts, and playback
 * its smallest step in bytes.
 */
#include "core/audio_format/dsd/header.hpp"

namespace larkspin::dsd {

namespace {
constexpr std::array<std::uint32_t, 5> kRates{2'822'400, 5'644'800, 11'289'600, 22'579'200, 45'158'400};
}

std::string DsdError::display() const {
    switch (kind) {
        case Kind::Io: return "io: " + text;
        case Kind::BadMagic:
            // to_string prints the bytes as decimal numbers, so unprintable ones stay readable.
            return "not a DSD container (bad magic [" + std::to_string(magic[0]) + ", " + std::to_string(magic[1]) +
                   ", " + std::to_string(magic[2]) + ", " + std::to_string(magic[3]) + "])";
        case Kind::Malformed: return "malformed: " + text;
        case Kind::UnsupportedSampleRate: return "unsupported sample rate " + std::to_string(value) + " Hz";
        case Kind::UnsupportedChannelCount: return "unsupported channel count " + std::to_string(value);
    }
    return text;
}

bool is_supported_rate(std::uint32_t rate) {
    for (auto r : kRates) {
        if (r == rate) return true;
    }
    return false;
}

// Zero would also fall through to Multichannel; both parsers refuse it before calling.
DsdLayout layout_for_channels(std::uint32_t channels) {
    if (channels == 1) return DsdLayout::Mono;
    if (channels == 2) return DsdLayout::Stereo;
    return DsdLayout::Multichannel;
}

std::uint64_t frame_unit(const DsdHeader& header) {
    const std::uint64_t channels = header.channel_count;
    // A stereo DSF block of 4096 gives 8192, a stereo DSDIFF file 2. Widening first keeps the
    // product from wrapping at 32 bits.
    return header.block_size ? std::uint64_t{*header.block_size} * channels : channels;
}

}  // namespace larkspin::dsd
