#pragma once
// The program's Opus decoder: a libopus multistream decoder behind the
// framework's decoder interface. Output is planar 32-bit float at 48 kHz in the
// framework's channel order, with the encoder's pre-skip and the container's
// per-packet trims removed so playback is sample-exact.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/media/decoder.hpp"

struct OpusMSDecoder;

namespace larkspin::audio_format::opus {

inline constexpr std::uint32_t kOutputRate = 48000;
inline constexpr std::size_t kMaxPacketFrames = 5760;  // 120 ms at 48 kHz, the longest Opus packet

// Owns one libopus multistream decoder state.
struct OpusStateDeleter {
    void operator()(OpusMSDecoder* state) const noexcept;
};
using OpusState = std::unique_ptr<OpusMSDecoder, OpusStateDeleter>;

// Created, used and dropped on the decoder thread.
class OpusTrackDecoder final : public media::Decoder {
public:
    // Refuses a missing or malformed identification header and layouts libopus
    // cannot decode (see opus_head.hpp for the texts).
    static media::Result<std::unique_ptr<media::Decoder>> create(const media::CodecParams& params,
                                                                 const media::DecoderOptions& options);

    OpusTrackDecoder(const OpusTrackDecoder&) = delete;
    OpusTrackDecoder& operator=(const OpusTrackDecoder&) = delete;

    // Re-creates the libopus state; the pre-skip is not dropped again. When
    // re-creation fails the old state stays.
    void reset() override;
    const media::CodecInfo& codec_info() const override;
    const media::CodecParams& codec_params() const override { return params_; }
    media::Result<const media::AudioBuffer*> decode(const media::Packet& packet) override;
    const media::AudioBuffer& last_decoded() const override { return buffer_; }

    // The codec entry this decoder is registered under.
    static const media::CodecInfo& info();

private:
    OpusTrackDecoder(media::CodecParams params, media::DecoderOptions options, OpusState state,
                     std::uint8_t channels, std::uint32_t pre_skip, media::ChannelsDesc layout);

    media::Result<const media::AudioBuffer*> decode_into_buffer(const media::Packet& packet);

    media::CodecParams params_;
    media::DecoderOptions options_;
    OpusState state_;
    std::size_t channels_;
    std::uint32_t pre_skip_left_;
    std::vector<float> scratch_;  // interleaved, channels x kMaxPacketFrames
    media::AudioBuffer buffer_;
};

}  // namespace larkspin::audio_format::opus
