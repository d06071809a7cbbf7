/*
 * Derives a complete wave format from a sample format, rate and channel count, lays such a format
 * out as bytes, and compares two shapes. Frame size and byte rate follow from the container bits,
 * not the valid bits, so padding counts towards both.
 */
#include "core/audio/exclusive/wave_format.hpp"

#include "core/audio/exclusive/channels.hpp"

namespace larkspin::exclusive {

namespace {
// KSDATAFORMAT_SUBTYPE_PCM and _IEEE_FLOAT: {0000000X-0000-0010-8000-00AA00389B71}.
std::array<std::uint8_t, 16> sub_format_guid(SubFormat sub) {
    // The first three GUID groups are stored low byte first, so 0010 becomes 0x10, 0; the last
    // eight bytes keep their written order.
    return {static_cast<std::uint8_t>(sub == SubFormat::IeeeFloat ? 3 : 1), 0, 0, 0, 0, 0, 0x10, 0,
            0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
}

void put16(std::array<std::uint8_t, 40>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Low half first: 48000 (0x0000BB80) is stored as 80 BB 00 00.
void put32(std::array<std::uint8_t, 40>& b, std::size_t at, std::uint32_t v) {
    put16(b, at, static_cast<std::uint16_t>(v));
    put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}
}  // namespace

WaveFormat session::wave_format(ExclusiveSampleFormat format, std::uint32_t sample_rate, std::uint16_t channels) {
    WaveFormat w;
    w.channels = channels;
    w.sample_rate = sample_rate;
    w.bits_per_sample = container_bits(format);
    // Stereo S24_4LE at 48000 Hz gives 2 × 32 / 8 = 8 bytes per frame and 384000 bytes per second.
    w.block_align = static_cast<std::uint16_t>(channels * w.bits_per_sample / 8);
    w.avg_bytes_per_sec = sample_rate * w.block_align;
    w.valid_bits = valid_bits(format);
    w.channel_mask = channels::speaker_mask(channels);
    w.sub_format = is_float(format) ? SubFormat::IeeeFloat : SubFormat::Pcm;
    return w;
}

std::array<std::uint8_t, 40> to_bytes(const WaveFormat& w) {
    std::array<std::uint8_t, 40> b{};
    put16(b, 0, w.format_tag);
    put16(b, 2, w.channels);
    put32(b, 4, w.sample_rate);
    put32(b, 8, w.avg_bytes_per_sec);
    put16(b, 12, w.block_align);
    put16(b, 14, w.bits_per_sample);
    put16(b, 16, w.cb_size);
    put16(b, 18, w.valid_bits);
    put32(b, 20, w.channel_mask);
    const auto guid = sub_format_guid(w.sub_format);
    // The GUID fills bytes 24 to 39. The default cb_size of 22 counts what follows the first 18
    // bytes: 2 + 4 + 16.
    for (std::size_t i = 0; i < guid.size(); ++i) b[24 + i] = guid[i];
    return b;
}

// The tag is not compared, yet an extensible shape and its plain form still differ: cb_size 22
// against 0.
bool same_shape(const WaveFormat& a, const WaveFormat& b) noexcept {
    return a.channels == b.channels && a.sample_rate == b.sample_rate && a.bits_per_sample == b.bits_per_sample &&
           a.cb_size == b.cb_size && a.valid_bits == b.valid_bits && a.channel_mask == b.channel_mask;
}

}  // namespace larkspin::exclusive
