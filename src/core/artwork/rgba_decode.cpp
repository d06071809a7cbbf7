/*
 * Turns JPEG, PNG and bitmap bytes into one RGBA form, choosing the decoder by signature. An empty
 * optional is a success that means "not decoded here", while an error means the picture was
 * refused.
 */
#include "core/artwork/rgba_decode.hpp"

#include <string>
#include <vector>
#include <utility>

#include "core/artwork/bmp_decode.hpp"
#include "core/artwork/image_signature.hpp"
#include "core/artwork/jpeg_codec.hpp"
#include "core/artwork/png_decode.hpp"

namespace larkspin::artwork {
namespace {

tl::expected<std::optional<RgbaPixels>, PictureRefusal> bitmap_rgba(std::span<const std::uint8_t> bytes,
                                                                    const PictureBounds& bounds,
                                                                    const std::stop_token& stop) {
    auto bitmap = decode_bmp(bytes, stop);
    if (!bitmap) return tl::unexpected(PictureRefusal{PictureFault::Unreadable, std::move(bitmap.error())});
    // The bounds are applied to the decoded bitmap, at its 3 bytes a pixel, before the larger RGBA
    // buffer is allocated.
    if (auto bounded = within_picture_bounds(bitmap->width, bitmap->height, 3, bounds); !bounded)
        return tl::unexpected(std::move(bounded.error()));
    const std::size_t count = static_cast<std::size_t>(bitmap->width) * bitmap->height;
    // Filling with 0xFF makes each pixel opaque, since the loop writes only three of every four
    // bytes. Pixel 2 takes rgb[6..8] into rgba[8..10], and rgba[11] stays 0xFF.
    RgbaPixels pixels{bitmap->width, bitmap->height, std::vector<std::uint8_t>(count * 4, 0xFF)};
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t c = 0; c < 3; ++c) pixels.rgba[i * 4 + c] = bitmap->rgb[i * 3 + c];
    return pixels;
}

}  // namespace

// Keep these formats in step with the branches of decode_rgba. An empty `format` compares unequal
// to both values, so unknown bytes give false.
bool decodes_without_library(std::span<const std::uint8_t> head) noexcept {
    if (has_bmp_header(head)) return true;
    const auto format = image_format_by_signature(head);
    return format == ImageFormat::Jpeg || format == ImageFormat::Png;
}

tl::expected<std::optional<RgbaPixels>, PictureRefusal> decode_rgba(std::span<const std::uint8_t> bytes,
                                                                    const PictureBounds& bounds,
                                                                    const std::stop_token& stop) {
    if (has_bmp_header(bytes)) return bitmap_rgba(bytes, bounds, stop);
    const auto format = image_format_by_signature(bytes);
    if (format == ImageFormat::Jpeg) return decode_jpeg(bytes, bounds, stop);
    // decode_png has no "none" result, so its pixels are wrapped in the optional here; its
    // refusals pass through map unchanged.
    if (format == ImageFormat::Png) return decode_png(bytes, bounds, stop).map([](RgbaPixels p) {
        return std::optional<RgbaPixels>(std::move(p));
    });
    return std::nullopt;
}

}  // namespace larkspin::artwork
