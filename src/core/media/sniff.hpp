#pragma once
// Looks at the first bytes of downloaded data: which audio container they hold,
// and whether they are a cover image worth keeping. Pure functions, no state.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace larkspin::media {

// (extension, MIME type) of the audio container that `head` begins with: MP3 (an
// ID3 tag or an MPEG audio frame header), MP4, Ogg, FLAC, WAV or ADTS AAC; nothing
// for anything else or fewer than 2 bytes. `head` may be of any length.
std::optional<std::pair<std::string_view, std::string_view>> audio_mime_for_extension(
    std::span<const std::uint8_t> head) noexcept;

// True when `image` is a PNG, JPEG, GIF or WebP whose header reads cleanly and
// gives a width and height of 1 to 8192 pixels. Only the header is read.
bool image_dimensions(std::span<const std::uint8_t> image) noexcept;

}  // namespace larkspin::media
