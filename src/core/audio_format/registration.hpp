#pragma once
// The one list of every format reader and decoder the program knows: the decoder
// framework's own entries first, then the program's readers for WavPack, Monkey's
// Audio, Opus, HE-AAC and the guarded ID3v2/AIFF entries.
#include "core/media/codec_registry.hpp"
#include "core/media/probe.hpp"

namespace larkspin::audio_format {

// Built once per process on the first call, then read from any thread without a lock.
const media::Probe& decoder_probe();
const media::CodecRegistry& codec_registry();

}  // namespace larkspin::audio_format
