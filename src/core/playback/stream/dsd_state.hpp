#pragma once
// The state of a stream playing a DSF or DSDIFF file, converted to PCM or packed
// as DSD over PCM. Only the stream's own files include this.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/audio_format/dsd/dop.hpp"
#include "core/audio_format/dsd/header.hpp"
#include "core/audio_format/dsd/pcm.hpp"
#include "core/media/read_seek.hpp"
#include "core/playback/stream/stream.hpp"

namespace larkspin::playback {

struct PlaybackStream::DsdState {
    std::unique_ptr<media::ReadSeek> file;  // positioned in the audio data
    dsd::DsdHeader header;
    std::uint64_t consumed = 0;             // bytes of audio data delivered so far
    std::vector<std::uint8_t> read_buffer;  // reused, at most one block
    std::optional<dsd::DsdToPcm> converter;  // DsdPcm only
    std::uint32_t taps = 0;                  // DsdPcm only: kept for resets
    std::vector<float> pcm;                  // DsdPcm only
    std::optional<dsd::DopPacker> packer;    // Dop only
};

}  // namespace larkspin::playback
