#pragma once
// The Monkey's Audio decoder: the reader's packets already hold interleaved
// little-endian PCM (the frames were decoded on the reader's worker), so this
// only spreads each packet over the planes of its output buffer.
#include <memory>

#include "core/media/decoder.hpp"

namespace larkspin::audio_format::ape {

// Created, used and dropped on the decoder thread.
class ApeDecoder final : public media::Decoder {
public:
    // Needs channels (at least one), a sample format and a sample rate in
    // `params`; otherwise the unsupported error "ape: incomplete codec parameters".
    static media::Result<std::unique_ptr<media::Decoder>> create(const media::CodecParams& params,
                                                                 const media::DecoderOptions& options);

    // The codec entry this decoder is registered under.
    static const media::CodecInfo& info();

    // Nothing is kept between packets, so there is nothing to reset.
    void reset() override {}
    const media::CodecInfo& codec_info() const override { return info(); }
    const media::CodecParams& codec_params() const override { return params_; }
    // A packet without data (the reader's stand-in for a frame that failed) is the
    // decode error "ape: frame failed to decode"; on any error the buffer holds 0 frames.
    media::Result<const media::AudioBuffer*> decode(const media::Packet& packet) override;
    const media::AudioBuffer& last_decoded() const override { return buffer_; }

private:
    ApeDecoder(media::CodecParams params, std::size_t channels);

    media::CodecParams params_;
    std::size_t channels_;
    media::AudioBuffer buffer_;
};

}  // namespace larkspin::audio_format::ape
