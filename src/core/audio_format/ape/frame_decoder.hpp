#pragma once
// The frame decoder the decode worker owns: turns one compressed Monkey's Audio
// frame into interleaved little-endian PCM. Frames are independent, but one
// decoder serves a stream's frames one after another.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace larkspin::audio_format::ape {

// What a frame decoder is created from.
struct FrameDecoderParams {
    std::uint16_t version = 0;
    std::uint16_t channels = 0;
    std::uint16_t bits_per_sample = 0;
    std::uint16_t compression_level = 0;
    std::uint16_t format_flags = 0;
    std::uint32_t sample_rate = 0;
};

// Owned and used by one decode worker thread.
class FrameDecoder {
public:
    virtual ~FrameDecoder() = default;

    // Decodes the frame that starts `skip` (0-3) bytes into `bytes` and holds
    // `blocks` blocks. Answers the PCM (blocks x block align bytes when all is
    // well) or an error text. Does not throw for bad data.
    virtual tl::expected<std::vector<std::uint8_t>, std::string> decode(std::span<const std::uint8_t> bytes,
                                                                        std::uint32_t skip, std::uint64_t blocks) = 0;
};

// Creates a frame decoder, or answers why the parameters cannot be decoded.
using FrameDecoderFactory =
    std::function<tl::expected<std::unique_ptr<FrameDecoder>, std::string>(const FrameDecoderParams&)>;

// The frame decoder over libavcodec's Monkey's Audio decoder. It takes mono and
// stereo streams of 8, 16 and 24 bits and refuses the rest.
FrameDecoderFactory av_frame_decoder_factory();

}  // namespace larkspin::audio_format::ape
