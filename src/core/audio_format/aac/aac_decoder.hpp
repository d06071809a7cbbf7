#pragma once
// The AAC entry of the codec registry: the framework's own AAC decoder for
// plain streams, HeAacDecoder for streams that signal spectral band
// replication, and a one-way switch to HeAacDecoder when the framework's
// decoder meets a feature it does not support.
#include <memory>

#include "core/media/decoder.hpp"

namespace larkspin::audio_format::aac {

// Created, used and dropped on the decoder thread.
class AacDecoder final : public media::Decoder {
public:
    // Tries the preferred decoder for the configuration, then the other one;
    // when both fail, the error of the last attempt.
    static media::Result<std::unique_ptr<media::Decoder>> create(const media::CodecParams& params,
                                                                 const media::DecoderOptions& options);

    AacDecoder(const AacDecoder&) = delete;
    AacDecoder& operator=(const AacDecoder&) = delete;

    void reset() override { inner_->reset(); }
    const media::CodecInfo& codec_info() const override { return info(); }
    const media::CodecParams& codec_params() const override { return inner_->codec_params(); }
    // Errors of the decoder in use pass through, the reset-required error among
    // them; the framework decoder's unsupported error switches decoders instead.
    media::Result<const media::AudioBuffer*> decode(const media::Packet& packet) override;
    media::VerifyResult finalize() override { return inner_->finalize(); }
    const media::AudioBuffer& last_decoded() const override { return inner_->last_decoded(); }

    // Whether HeAacDecoder is the decoder in use.
    bool uses_he_aac() const { return uses_he_aac_; }

    // The codec entry this decoder is registered under.
    static const media::CodecInfo& info();

private:
    AacDecoder(std::unique_ptr<media::Decoder> inner, bool uses_he_aac, media::DecoderOptions options)
        : inner_(std::move(inner)), uses_he_aac_(uses_he_aac), options_(options) {}

    std::unique_ptr<media::Decoder> inner_;
    bool uses_he_aac_;
    bool produced_output_ = false;  // by the framework's decoder
    media::DecoderOptions options_;
};

}  // namespace larkspin::audio_format::aac
