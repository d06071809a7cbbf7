#pragma once
// The WavPack decoder: decodes each block of a packet (one or more frame groups)
// on its own and lays the samples into planar output in the stream's own sample
// format, the blocks of a group filling consecutive channels. The start trim that
// the reader puts on the first packet after a seek is always applied.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/media/decoder.hpp"

namespace larkspin::audio_format::wavpack {

// Created, used and dropped on one thread (the decoder thread).
class WavpackDecoder final : public media::Decoder {
public:
    // Needs the parameters' channels, sample format and sample rate; otherwise
    // "wavpack: incomplete codec parameters" (unsupported).
    static media::Result<std::unique_ptr<media::Decoder>> create(const media::CodecParams& params);

    WavpackDecoder(const WavpackDecoder&) = delete;
    WavpackDecoder& operator=(const WavpackDecoder&) = delete;

    // Packets decode independently: nothing to reset.
    void reset() override {}
    const media::CodecInfo& codec_info() const override { return info(); }
    const media::CodecParams& codec_params() const override { return params_; }
    // On any error the buffer is left empty and the next packet decodes normally.
    media::Result<const media::AudioBuffer*> decode(const media::Packet& packet) override;
    const media::AudioBuffer& last_decoded() const override { return buffer_; }

    // The codec entry this decoder is registered under.
    static const media::CodecInfo& info();

private:
    WavpackDecoder(media::CodecParams params, media::AudioBuffer buffer, std::size_t channels);

    media::Result<void> decode_packet(const media::Packet& packet);
    // Makes room for `frames` frames, keeping the first `keep`.
    void reserve_frames(std::size_t frames, std::size_t keep);
    media::Result<void> write_block(std::size_t channel_offset, std::size_t channels, std::size_t frame_offset,
                                    std::size_t frames);

    media::CodecParams params_;
    media::AudioBuffer buffer_;
    std::size_t channels_;
    std::vector<std::uint8_t> scratch_;  // a block that needs patching before it is decoded
    std::vector<std::int32_t> values_;   // one block's interleaved values
};

}  // namespace larkspin::audio_format::wavpack
