#pragma once
// A square JPEG preview of a picture: scaled to cover the square with a linear
// filter and cut from its centre. Blocking CPU work; any thread.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace larkspin::artwork {

struct CoverPreviewError {
    enum class Stage : std::uint8_t { Decode, Encode };
    Stage stage = Stage::Decode;
    std::string message;  // the image library's text
};

// PNG, JPEG, GIF or WebP, known by content; anything else fails at Decode.
tl::expected<std::vector<std::uint8_t>, CoverPreviewError> square_jpeg_preview(std::span<const std::uint8_t> bytes,
                                                                               int side, int quality);

}  // namespace larkspin::artwork
