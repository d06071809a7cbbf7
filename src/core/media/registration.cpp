// The process-wide probe and codec registry: the framework's own entries first,
// then the program's, each table built on its first use.
#include "core/audio_format/aac/aac_decoder.hpp"
#include "core/audio_format/ape/registration.hpp"
#include "core/audio_format/chapter_guard/registration.hpp"
#include "core/audio_format/opus/opus_track_decoder.hpp"
#include "core/audio_format/wavpack/registration.hpp"
#include "core/media/codec_registry.hpp"
#include "core/media/ffmpeg/entries.hpp"
#include "core/media/probe.hpp"

namespace larkspin::media {

namespace {

Probe build_probe() {
    Probe probe;
    ffmpeg::register_formats(probe);
    // The program's own readers: found by their own markers, after the framework's
    // entries of the same tier.
    audio_format::wavpack::register_wavpack(probe);
    audio_format::ape::register_ape(probe);
    // The guarded ID3v2 and AIFF readers sit in the Preferred tier, so they take
    // every stream the framework's own ID3v2 and AIFF entries would.
    audio_format::chapter_guard::register_entries(probe);
    return probe;
}

CodecRegistry build_codec_registry() {
    CodecRegistry registry;
    ffmpeg::register_codecs(registry);
    registry.register_codec({CodecInfo{codec::kOpus, "opus", "Opus", {}}, &audio_format::opus::OpusTrackDecoder::create});
    registry.register_codec(audio_format::wavpack::wavpack_codec_entry());
    registry.register_codec(audio_format::ape::ape_codec_entry());
    // Replaces the framework's AAC entry: every AAC stream gets the decoder that
    // can switch to the HE-AAC library.
    registry.register_codec({CodecInfo{codec::kAac, "aac", "Advanced Audio Coding", {}}, &audio_format::aac::AacDecoder::create});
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

}  // namespace larkspin::media
