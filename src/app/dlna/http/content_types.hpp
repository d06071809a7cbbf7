#pragma once
// What the byte routes call their files: the content type of a track by its
// extension, of a cover by its name (or, for ".bin", its first bytes), and which
// cover names the artwork route serves at all.
#include <cstdint>
#include <span>
#include <string_view>

namespace larkspin::dlna::http {

// What every served track declares: byte-range seeking without time seeking, and
// the streaming, background, stalling and DLNA 1.5 flags.
inline constexpr std::string_view kDlnaContentFeatures =
    "DLNA.ORG_OP=01;DLNA.ORG_FLAGS=01700000000000000000000000000000";

// By the lower-cased extension of the last path component; "application/octet-stream"
// for an unknown one, a name without one (or only a leading dot) and a name that
// is not UTF-8.
std::string_view audio_content_type(std::string_view path);

// By the lower-cased extension of the requested name; "bin" by the bytes' signature.
std::string_view image_content_type(std::string_view name, std::span<const std::uint8_t> bytes);

// 1 to 128 hex digits, one dot, then one of jpg jpeg png webp gif bmp tiff bin
// (any letter case). Keeps separators, parent references and NUL out of the name.
bool is_valid_art_name(std::string_view name);

}  // namespace larkspin::dlna::http
