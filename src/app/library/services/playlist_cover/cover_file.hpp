#pragma once
// Reading, checking and previewing an image file that the user picks as a
// playlist cover. Blocking file I/O and image work; callers run them on the
// blocking pool.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::library::playlist_cover {

// A cover file of up to this many bytes is accepted.
inline constexpr std::uint64_t kCoverFileLimit = 8388608;
inline constexpr int kCoverPreviewSide = 320;
inline constexpr int kCoverPreviewQuality = 80;

// The whole file, refused by its length before it is read and never read more
// than one byte past the limit. Too large: the coded error `file_too_large` with
// the parameter "max".
tl::expected<std::vector<std::uint8_t>, AppError> read_cover_file(const std::filesystem::path& path);

// The format a playlist cover's first bytes name: "jpg" (FF D8 FF), "png" (the
// eight-byte signature) or "webp" ("RIFF" with "WEBP" at offset 8); none for
// anything else, GIF included.
std::optional<std::string_view> sniff_image_format(std::span<const std::uint8_t> bytes);

// "data:image/jpeg;base64,…" of a 320 x 320 JPEG cut from the centre of the
// picture. Only JPEG, PNG and WebP files that pass the picture check are
// accepted.
tl::expected<std::string, AppError> preview_from_file(const std::filesystem::path& path);

// The start of the refusal of a playlist cover that does not pass the check.
inline constexpr std::string_view kCoverDecodeRefusal = "cover image decode: ";

// The coded `unsupported_image` error for a cover that does not decode.
AppError decode_error(std::string_view decoder_message);

}  // namespace larkspin::library::playlist_cover
