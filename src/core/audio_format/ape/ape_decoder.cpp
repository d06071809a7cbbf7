/*
 * Turns packets of interleaved little-endian PCM into planar samples in one buffer that is reused
 * from packet to packet. Creation checks the parameters that later divisions and dereferences rely
 * on; decoding then validates the packet size, makes room, and picks a byte-to-sample conversion
 * by format. The returned pointer refers to the decoder's own buffer, so the next decode
 * overwrites what it shows.
 */
#include "core/audio_format/ape/ape_decoder.hpp"

#include <cstring>

#include "core/audio_format/ape/ape_reader.hpp"

namespace larkspin::audio_format::ape {

namespace {

// Bytes of one sample in the packets for each output format; 0 for formats this
// decoder does not produce.
std::size_t sample_width(media::SampleFormat format) {
    switch (format) {
        case media::SampleFormat::U8: return 1;
        case media::SampleFormat::S16: return 2;
        case media::SampleFormat::S24: return 3;
        case media::SampleFormat::S32: return 4;
        default: return 0;
    }
}

// Walks one plane at a time: sample k of channel c starts at byte (k * channels + c) * width. In
// 16-bit stereo, frame 3 of channel 1 is at (3 * 2 + 1) * 2 = 14. `width` is the packed size and
// may be smaller than T, as with 24-bit samples in 32-bit planes. The caller must already have
// checked the data size, the plane count and the capacity.
template <typename T, typename Read>
void spread(media::AudioBuffer& buffer, const std::uint8_t* data, std::size_t frames, std::size_t channels,
            std::size_t width, Read read) {
    for (std::size_t c = 0; c < channels; ++c) {
        auto plane = buffer.plane<T>(c);
        for (std::size_t k = 0; k < frames; ++k) plane[k] = read(data + (k * channels + c) * width);
    }
}

}  // namespace

const media::CodecInfo& ApeDecoder::info() {
    static const media::CodecInfo kInfo{media::codec::kApe, "ape", "Monkey's Audio", {}};
    return kInfo;
}

media::Result<std::unique_ptr<media::Decoder>> ApeDecoder::create(const media::CodecParams& params,
                                                                  const media::DecoderOptions& /*options*/) {
    // A description of zero channels would leave nothing to divide a packet by.
    if (!params.channels || params.channels->count() == 0 || !params.sample_format || !params.sample_rate) {
        return tl::unexpected(media::Error::unsupported("ape: incomplete codec parameters"));
    }
    return std::unique_ptr<media::Decoder>(new ApeDecoder(params, params.channels->count()));
}

// The buffer is built from params_, not from the moved-from argument, so params_ must stay
// declared before buffer_. The optionals are dereferenced unchecked because create() has tested
// them.
ApeDecoder::ApeDecoder(media::CodecParams params, std::size_t channels)
    : params_(std::move(params)),
      channels_(channels),
      buffer_(*params_.sample_format, *params_.sample_rate, *params_.channels, kMaxFramesPerPacket) {}

media::Result<const media::AudioBuffer*> ApeDecoder::decode(const media::Packet& packet) {
    // Clearing the count first is what leaves the buffer empty on every error return below.
    buffer_.set_frames(0);
    if (packet.data.empty()) return tl::unexpected(media::Error::decode("ape: frame failed to decode"));
    const media::SampleFormat format = buffer_.format();
    const std::size_t width = sample_width(format);
    if (width == 0) return tl::unexpected(media::Error::decode("ape: unexpected sample format"));
    // Neither factor can be 0 here: create() refuses zero channels and the width was just tested.
    // In 24-bit stereo a frame is 6 bytes, so 600 bytes make 100 frames and 601 are refused.
    if (packet.data.size() % (channels_ * width) != 0) {
        return tl::unexpected(media::Error::decode("ape: packet is not a whole number of frames"));
    }
    const std::size_t frames = packet.data.size() / (channels_ * width);
    if (buffer_.channel_count() < channels_) return tl::unexpected(media::Error::decode("ape: missing audio plane"));
    // A packet larger than the buffer replaces it with one of exactly that many frames; smaller
    // packets keep the larger capacity.
    if (frames > buffer_.capacity()) {
        buffer_ = media::AudioBuffer(format, buffer_.rate(), buffer_.channels(), frames);
    }

    const std::uint8_t* data = packet.data.data();
    switch (format) {
        case media::SampleFormat::U8:
            spread<std::uint8_t>(buffer_, data, frames, channels_, width, [](const std::uint8_t* p) { return p[0]; });
            break;
        case media::SampleFormat::S16:
            spread<std::int16_t>(buffer_, data, frames, channels_, width, [](const std::uint8_t* p) {
                // Going through uint16_t keeps the bit pattern before the sign is applied: bytes
                // FE FF form 0xFFFE, which is -2.
                return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
            });
            break;
        case media::SampleFormat::S24:
            spread<std::int32_t>(buffer_, data, frames, channels_, width, [](const std::uint8_t* p) {
                auto u = std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
                // Bytes FF FF FF give 0x00FFFFFF, then 0xFFFFFF00 after the left shift, and the
                // arithmetic right shift yields -1. Samples therefore keep the 24-bit range inside
                // 32-bit elements.
                return static_cast<std::int32_t>(u << 8) >> 8;  // sign-extend the 24 bits
            });
            break;
        // Only S32 reaches this branch, since formats without a width were refused above.
        default:
            spread<std::int32_t>(buffer_, data, frames, channels_, width, [](const std::uint8_t* p) {
                // Each byte is widened to unsigned before shifting, so a top byte of 0x80 or more
                // does not shift into the sign bit of an int.
                return static_cast<std::int32_t>(std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) |
                                                 (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24));
            });
            break;
    }
    // The frame count is set last, once every plane has been filled.
    buffer_.set_frames(frames);
    return &buffer_;
}

}  // namespace larkspin::audio_format::ape
