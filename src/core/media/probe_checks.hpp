#pragma once
// The probe checks of the framework's own entries: each looks at the bytes from
// where the stream would begin and claims it (score 255) only when the header
// there is well formed.
#include <cstdint>
#include <optional>
#include <span>

#include "core/media/error.hpp"

namespace larkspin::media {

using Claim = Result<std::optional<std::uint8_t>>;

// An MPEG audio frame header of `layer` (1 to 3), and the next frame's header
// when the bytes reach it.
Claim mpeg_audio_check(std::span<const std::uint8_t> view, int layer);
// An ADTS header, and the next frame's header when the bytes reach it.
Claim adts_check(std::span<const std::uint8_t> view);
// The AIFF probe check: the 12 bytes at the marker must be "FORM", a size and
// "AIFF" or "AIFC"; fewer than 12 bytes is an unexpected end ("out of bounds").
Claim aiff_check(std::span<const std::uint8_t> at_marker);
Claim flac_check(std::span<const std::uint8_t> view);
// The atom type at bytes 4 to 7 (the marker) behind a plausible atom size.
Claim mp4_check(std::span<const std::uint8_t> view);
Claim wave_check(std::span<const std::uint8_t> view);
Claim ogg_check(std::span<const std::uint8_t> view);
Claim id3v1_check(std::span<const std::uint8_t> view);
// An APE tag header or footer of version 1000 (`version` 1) or 2000 (2).
Claim ape_tag_check(std::span<const std::uint8_t> view, int version);
Claim id3v2_check(std::span<const std::uint8_t> view);

// Length in bytes of the MPEG audio frame whose header is `h` (0 when the header
// is not valid or is free format).
std::size_t mpeg_frame_length(std::uint32_t h);

}  // namespace larkspin::media
