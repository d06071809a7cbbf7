#pragma once
// Packed-audio segments (ADTS or MPEG audio without a transport stream): the ID3v2
// tags that stations put in front of the audio, and the kind of audio behind them.
#include <cstdint>
#include <optional>
#include <span>

#include "core/playback/hls/ts/audio_kind.hpp"

namespace larkspin::hls {

// `bytes` without their leading ID3v2 tags (footers counted). Empty when a tag
// claims more bytes than remain.
std::span<const std::uint8_t> skip_id3(std::span<const std::uint8_t> bytes) noexcept;

// The audio that starts `audio` (what skip_id3 left): ADTS AAC or MPEG audio by the
// frame sync and its next bits; none when it carries neither.
std::optional<ts::TsAudioKind> packed_audio_kind(std::span<const std::uint8_t> audio) noexcept;

}  // namespace larkspin::hls
