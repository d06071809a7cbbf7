/*
 * Fills the codec registry, pairing each codec's description with the function that creates its
 * decoder. PCM ids go to PcmDecoder, and the other codecs registered here share make_decoder,
 * which forwards to FfDecoder.
 */
#include "core/media/codec_params.hpp"
#include "core/media/ffmpeg/entries.hpp"
#include "core/media/ffmpeg/ff_decoder.hpp"
#include "core/media/ffmpeg/pcm_decoder.hpp"

namespace larkspin::media::ffmpeg {

namespace {
// The PCM ids in registration order: each pair little-endian first.
constexpr std::uint32_t kPcmIds[] = {
    codec::kPcmS32Le, codec::kPcmS32Be, codec::kPcmS24Le, codec::kPcmS24Be, codec::kPcmS16Le, codec::kPcmS16Be,
    codec::kPcmS8,    codec::kPcmU32Le, codec::kPcmU32Be, codec::kPcmU24Le, codec::kPcmU24Be, codec::kPcmU16Le,
    codec::kPcmU16Be, codec::kPcmU8,    codec::kPcmF32Le, codec::kPcmF32Be, codec::kPcmF64Le, codec::kPcmF64Be,
    codec::kPcmAlaw,  codec::kPcmMulaw,
};
}  // namespace

Result<std::unique_ptr<Decoder>> make_decoder(const CodecParams& params, const DecoderOptions& options) {
    return FfDecoder::create(params, options);
}

void register_codecs(CodecRegistry& registry) {
    auto ff = [](std::uint32_t id) { return CodecEntry{ff_codec_info(id), &make_decoder}; };
    registry.register_codec(ff(codec::kAac));
    registry.register_codec(ff(codec::kAlac));
    registry.register_codec(ff(codec::kFlac));
    registry.register_codec(ff(codec::kMp3));
    // An id added to kPcmIds also needs a row in the PCM table; without one it would be registered
    // under the blank description, and PcmDecoder::create would refuse it.
    for (std::uint32_t id : kPcmIds) registry.register_codec(CodecEntry{pcm_codec_info(id), &PcmDecoder::create});
    registry.register_codec(ff(codec::kVorbis));
    // Layers 1 and 2 share the MPEG audio reader; without their decoders such files would not play.
    registry.register_codec(ff(codec::kMp1));
    registry.register_codec(ff(codec::kMp2));
}

}  // namespace larkspin::media::ffmpeg
