/*
 * Chooses between the framework's AAC decoder and HeAacDecoder and forwards packets to the choice
 * through inner_. create orders the two by whether the stream's configuration signals band
 * replication. decode may later replace the framework's decoder, and once uses_he_aac_ is set,
 * packets go straight through.
 */
#include "core/audio_format/aac/aac_decoder.hpp"

#include "core/audio_format/aac/audio_specific_config.hpp"
#include "core/audio_format/aac/he_aac_decoder.hpp"
#include "core/media/ffmpeg/entries.hpp"

namespace larkspin::audio_format::aac {

namespace {

bool signals_sbr(const media::CodecParams& params) {
    if (params.extra_data.empty()) return false;
    // A configuration that does not parse counts as not signalling, so the framework's decoder
    // gets the first try.
    auto config = parse_audio_specific_config(params.extra_data);
    return config && config->sbr;
}

media::Result<std::unique_ptr<media::Decoder>> make_he_aac(const media::CodecParams& params,
                                                           const media::DecoderOptions& options) {
    auto made = HeAacDecoder::create(params, options);
    if (!made) return tl::unexpected(made.error());
    return std::unique_ptr<media::Decoder>(std::move(*made));
}

}  // namespace

const media::CodecInfo& AacDecoder::info() {
    static const media::CodecInfo kInfo{media::codec::kAac, "aac", "Advanced Audio Coding", {}};
    return kInfo;
}

media::Result<std::unique_ptr<media::Decoder>> AacDecoder::create(const media::CodecParams& params,
                                                                   const media::DecoderOptions& options) {
    bool he_first = signals_sbr(params);
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The first attempt equals he_first and the second is its opposite: true then false, or
        // false then true.
        bool he = (attempt == 0) == he_first;
        auto made = he ? make_he_aac(params, options) : media::ffmpeg::make_decoder(params, options);
        if (made) return std::unique_ptr<media::Decoder>(new AacDecoder(std::move(*made), he, options));
        if (attempt == 1) return tl::unexpected(made.error());
    }
    return tl::unexpected(media::Error::unsupported("unsupported codec"));  // not reached
}

media::Result<const media::AudioBuffer*> AacDecoder::decode(const media::Packet& packet) {
    if (uses_he_aac_) return inner_->decode(packet);

    auto decoded = inner_->decode(packet);
    if (decoded) {
        produced_output_ = true;
        return decoded;
    }
    if (decoded.error().kind != media::Error::Kind::Unsupported) return decoded;

    // The new decoder is built while inner_ still holds the parameters. If that fails, inner_
    // stays in use and its unsupported error is returned.
    auto he = HeAacDecoder::create(inner_->codec_params(), options_);
    if (!he) return decoded;
    (*he)->set_produced_output(produced_output_);
    inner_ = std::move(*he);
    uses_he_aac_ = true;
    // The packet that caused the switch is decoded again, so its audio is not lost.
    return inner_->decode(packet);
}

}  // namespace larkspin::audio_format::aac
