// The process-wide probe and codec registry: the framework's own entries first,
// then the program's, each table built on its first use.
#include "core/audio_format/registration.hpp"

#include "core/audio_format/aac/aac_decoder.hpp"
#include "core/audio_format/ape/registration.hpp"
#include "core/audio_format/chapter_guard/registration.hpp"
#include "core/audio_format/opus/opus_track_decoder.hpp"
#include "core/audio_format/wavpack/registration.hpp"
#include "core/media/ffmpeg/entries.hpp"

namespace larkspin::audio_format {

using media::CodecInfo;
using media::CodecRegistry;
using media::Probe;
namespace codec = media::codec;
namespace ffmpeg = media::ffmpeg;

namespace {

Probe build_probe() {
    Probe probe;
    ffmpeg::register_formats(probe);
    // The program's own readers: found by their own markers, after the framework's
    // entries of the same tier.
    wavpack::register_wavpack(probe);
    ape::register_ape(probe);
    // The guarded ID3v2 and AIFF readers sit in the Preferred tier, so they take
    // every stream the framework's own ID3v2 and AIFF entries would.
    chapter_guard::register_entries(probe);
    return probe;
}

CodecRegistry build_codec_registry() {
    CodecRegistry registry;
    ffmpeg::register_codecs(registry);
    registry.register_codec({CodecInfo{codec::kOpus, "opus", "Opus", {}}, &opus::OpusTrackDecoder::create});
    registry.register_codec(wavpack::wavpack_codec_entry());
    registry.register_codec(ape::ape_codec_entry());
    // Replaces the framework's AAC entry: every AAC stream gets the decoder that
    // can switch to the HE-AAC library.
    registry.register_codec({CodecInfo{codec::kAac, "aac", "Advanced Audio Coding", {}}, &aac::AacDecoder::create});
    return registry;
}

}  // namespace

// Function-local statics: the first caller builds, concurrent callers wait, and a
// builder that throws leaves the table unbuilt for the next call to retry.
const Probe& decoder_probe() {
    static const Probe probe = build_probe();
    return probe;
}

const CodecRegistry& codec_registry() {
    static const CodecRegistry registry = build_codec_registry();
    return registry;
}

}  // namespace larkspin::audio_format
