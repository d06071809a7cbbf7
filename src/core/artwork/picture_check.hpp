#pragma once
// The one check a picture passes before the program stores it, embeds it in an
// audio file or makes another picture of it: its bytes are a PNG, JPEG, GIF, WebP
// or bitmap picture (told by its first bytes), its header names sane
// dimensions, and every row of it decodes, so a file cut short is refused with
// the rest. The dimensions are read from the header before a pixel is decoded,
// so a small file that names a huge canvas costs nothing; the decode that
// follows runs a strip of rows at a time and keeps none of them. Blocking CPU
// work without shared state; any thread.
#include <cstdint>
#include <limits>
#include <span>
#include <string>

#include <tl/expected.hpp>

namespace larkspin::artwork {

// The largest picture file the picture commands take, from disk or from a
// download, where nothing of their own sets another bound.
inline constexpr std::uint64_t kPictureFileMaxBytes = 10'485'760;

// The bound of a picture's dimensions: at least one pixel each way, and no more
// pixels than take this many bytes decoded (16384 x 10922 pixels of 8-bit RGB).
inline constexpr std::uint64_t kDecodeLimitBytes = 512ull * 1024 * 1024;

// A tighter bound, for a caller whose pictures must be smaller still.
struct PictureBounds {
    std::uint64_t max_decoded_bytes = kDecodeLimitBytes;
    std::uint64_t max_side = std::numeric_limits<std::uint64_t>::max();    // pixels, either way
    std::uint64_t max_pixels = std::numeric_limits<std::uint64_t>::max();  // width x height
};

enum class PictureFault : std::uint8_t {
    NotAPicture,  // the first bytes are none of the five formats
    NoPixels,     // the header names no pixel one way or the other
    TooLarge,     // the header names more pixels than the bound
    Unreadable,   // the header or a row does not decode
};

struct PictureRefusal {
    PictureFault fault = PictureFault::Unreadable;
    std::string message;  // for a person: "image of 30000x30000 exceeds the decode limit of 536870912 bytes"
};

// Refuses width x height pixels of `bytes_per_pixel` bytes outside the bounds
// (NoPixels or TooLarge).
tl::expected<void, PictureRefusal> within_picture_bounds(std::uint64_t width, std::uint64_t height,
                                                         std::uint64_t bytes_per_pixel, const PictureBounds& bounds = {});

struct PictureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The check itself. NotAPicture carries picture_load's kNotAPicture; Unreadable
// the decoder's own words.
tl::expected<PictureSize, PictureRefusal> check_picture(std::span<const std::uint8_t> bytes,
                                                       const PictureBounds& bounds = {});

}  // namespace larkspin::artwork
