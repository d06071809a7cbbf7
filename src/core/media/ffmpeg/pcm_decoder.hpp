#pragma once
// The framework's PCM decoder: interleaved integer, float, A-law and mu-law
// samples to planar buffers, exactly (no FFmpeg involved).
#include <cstdint>
#include <memory>

#include "core/media/decoder.hpp"

namespace larkspin::media::ffmpeg {

bool is_pcm(std::uint32_t codec);
// The decoded format of a PCM codec (A-law and mu-law decode to S16).
SampleFormat pcm_sample_format(std::uint32_t codec);
const CodecInfo& pcm_codec_info(std::uint32_t codec);

// Used by one thread at a time.
class PcmDecoder final : public Decoder {
public:
    static Result<std::unique_ptr<Decoder>> create(const CodecParams& params, const DecoderOptions& options);

    void reset() override {}
    const CodecInfo& codec_info() const override { return pcm_codec_info(params_.codec); }
    const CodecParams& codec_params() const override { return params_; }
    Result<const AudioBuffer*> decode(const Packet& packet) override;
    const AudioBuffer& last_decoded() const override { return buffer_; }

private:
    PcmDecoder(CodecParams params, DecoderOptions options, ChannelsDesc channels)
        : params_(std::move(params)), options_(options), channels_(std::move(channels)) {}

    CodecParams params_;
    DecoderOptions options_;
    ChannelsDesc channels_;
    AudioBuffer buffer_;
};

}  // namespace larkspin::media::ffmpeg
