#pragma once
// Which of the picture formats the program takes a byte string is, read from its
// first bytes only (never from a name or a declared type).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace larkspin::artwork {

enum class ImageFormat : std::uint8_t { Png, Jpeg, Gif, Webp };

// Enough first bytes for every signature read here (has_bmp_header reads the most).
inline constexpr std::size_t kSignatureBytes = 18;

// PNG (its 8-byte signature), JPEG (FF D8 FF), GIF (GIF87a/GIF89a) or WebP
// ("RIFF", 4 bytes, "WEBP"); none for anything else.
std::optional<ImageFormat> image_format_by_signature(std::span<const std::uint8_t> bytes) noexcept;

// The extension a fetched cover is stored under: "jpg", "png" or "webp" by the
// same signatures; none for anything else, a GIF or another RIFF kind included.
// Reads at most the first 12 bytes.
std::optional<std::string_view> image_extension_for_bytes(std::span<const std::uint8_t> bytes) noexcept;

// Whether the bytes begin as a Windows bitmap: "BM", then a header size that one
// of its versions uses, and pixels that start after both headers. Two letters
// alone would let any text beginning "BM" pass. Not one of ImageFormat: the
// image library has no loader of its own for it (bmp_decode.hpp decodes it), and
// most places that take pictures do not take it.
bool has_bmp_header(std::span<const std::uint8_t> bytes) noexcept;

// Whether the bytes begin as a TIFF file (classic or big, either byte order). Not
// one of ImageFormat either: only picture files read by name (the artwork cache
// keeps a TIFF folder cover as <hash>.tiff) are read as TIFF, never picture bytes
// handed in by a caller.
bool has_tiff_header(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace larkspin::artwork
