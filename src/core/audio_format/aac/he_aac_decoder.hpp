#pragma once
// AAC decoding with spectral band replication (HE-AAC) and parametric stereo
// (HE-AAC v2) over libfaad2. Produces planar 32-bit float in the framework's
// channel order, follows the layout each packet really decodes to, and applies
// the container's start and end trims.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/audio_format/aac/audio_specific_config.hpp"
#include "core/media/decoder.hpp"

namespace larkspin::audio_format::aac {

struct FaadState;

// Created, used and dropped on the decoder thread.
class HeAacDecoder final : public media::Decoder {
public:
    // Refuses configurations the library cannot decode with "aac: no decoder for
    // this stream (xHE-AAC, for one)"; without extra data the parameters must
    // give a sample rate.
    static media::Result<std::unique_ptr<HeAacDecoder>> create(const media::CodecParams& params,
                                                               const media::DecoderOptions& options);
    ~HeAacDecoder() override;
    HeAacDecoder(const HeAacDecoder&) = delete;
    HeAacDecoder& operator=(const HeAacDecoder&) = delete;

    // Rebuilds the library state from the kept configuration; the output
    // buffer, its layout and the flags stay.
    void reset() override;
    const media::CodecInfo& codec_info() const override;
    // The parameters with the sample rate and layout the output really has.
    const media::CodecParams& codec_params() const override { return params_; }
    // A change of sample rate or channel count after output has begun answers
    // the reset-required error; the parameters then describe the new output.
    media::Result<const media::AudioBuffer*> decode(const media::Packet& packet) override;
    const media::AudioBuffer& last_decoded() const override { return buffer_; }

    // Set when output was produced by a decoder this one takes over from.
    void set_produced_output(bool produced) { produced_output_ = produced; }

private:
    HeAacDecoder();
    media::Result<const media::AudioBuffer*> decode_into_buffer(const media::Packet& packet);
    void adopt_layout(std::uint32_t rate, std::size_t channels, std::size_t frames,
                      std::span<const std::uint8_t> raw_block);

    std::vector<std::uint8_t> config_bytes_;  // the AudioSpecificConfig the library state is built from
    std::unique_ptr<FaadState> state_;
    media::CodecParams params_;
    std::optional<std::uint64_t> preferred_mask_;
    media::AudioBuffer buffer_;
    media::DecoderOptions options_;
    bool produced_output_ = false;
};

}  // namespace larkspin::audio_format::aac
