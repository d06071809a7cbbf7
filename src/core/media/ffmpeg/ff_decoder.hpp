#pragma once
// The framework's compressed-audio decoders (AAC, ALAC, FLAC, MPEG audio,
// Vorbis) over FFmpeg's codecs. Output is planar in the codec's own sample format.
#include <memory>

#include "core/media/decoder.hpp"
#include "core/media/ffmpeg/av_handles.hpp"

namespace larkspin::media::ffmpeg {

struct AvLibrary;

// Used by one thread at a time.
class FfDecoder final : public Decoder {
public:
    static Result<std::unique_ptr<Decoder>> create(const CodecParams& params, const DecoderOptions& options);

    void reset() override;
    const CodecInfo& codec_info() const override { return info_; }
    const CodecParams& codec_params() const override { return params_; }
    Result<const AudioBuffer*> decode(const Packet& packet) override;
    const AudioBuffer& last_decoded() const override { return buffer_; }

private:
    FfDecoder(const AvLibrary& av, CodecParams params, DecoderOptions options)
        : av_(&av), params_(std::move(params)), options_(options) {}
    Result<void> open();
    // Appends a decoded frame to the buffer, converted to planar samples.
    Result<void> append(const AVFrame& frame);
    Error error_from(int averror) const;

    const AvLibrary* av_;
    CodecParams params_;
    DecoderOptions options_;
    CodecInfo info_;
    AvCodecContext ctx_;
    AvPacket pkt_;
    AvFrame frame_;
    AudioBuffer buffer_;
    std::uint64_t carry_trim_ = 0;  // start trim longer than what a packet gave
};

// The names FFmpeg-backed codecs are registered under.
const CodecInfo& ff_codec_info(std::uint32_t codec);

}  // namespace larkspin::media::ffmpeg
