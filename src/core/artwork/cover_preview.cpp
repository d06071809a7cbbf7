/*
 * Turns picture bytes into a square JPEG: load, check the size named by the header, decode into
 * memory, convert to RGB, scale until the square is filled, cut the centre, encode. The stages
 * work on one Image handle, which each step replaces with its result. Errors carry a stage, so a
 * caller can tell input that could not be used from a failure in encoding.
 */
#include "core/artwork/cover_preview.hpp"

#include <algorithm>

#include "core/artwork/picture_load.hpp"
#include "core/artwork/vips_image.hpp"

namespace larkspin::artwork {
namespace {

using vips::Image;
using vips::lib;
using vips::step;

CoverPreviewError cover_preview_failure(CoverPreviewError::Stage stage, std::string_view fallback) {
    std::string message = vips::take_error();
    if (message.empty()) message = std::string(fallback);
    return CoverPreviewError{stage, std::move(message)};
}

// Decoded to 8-bit sRGB; an alpha band is dropped, not blended.
bool cover_preview_prepare(Image& image) {
    // Runs before the band count so that grey with alpha, two bands, has become four and the
    // fourth can be dropped as alpha.
    bool ok = step(image, [](VipsImage* in, VipsImage** out) {
        return lib().colourspace(in, out, VIPS_INTERPRETATION_sRGB, nullptr);
    });
    if (ok && lib().image_get_bands(image.get()) > 3) {
        ok = step(image, [](VipsImage* in, VipsImage** out) {
            return lib().extract_band(in, out, 0, "n", 3, nullptr);
        });
    }
    return ok && step(image, [](VipsImage* in, VipsImage** out) { return lib().cast_uchar(in, out, nullptr); });
}

}  // namespace

tl::expected<std::vector<std::uint8_t>, CoverPreviewError> square_jpeg_preview(std::span<const std::uint8_t> bytes,
                                                                               int side, int quality) {
    auto loaded = vips::load_picture(bytes, VIPS_ACCESS_RANDOM);
    if (!loaded) return tl::unexpected(CoverPreviewError{CoverPreviewError::Stage::Decode, std::move(loaded.error())});
    Image image = std::move(*loaded);
    // The header names the canvas; a small file can name one too large to decode.
    if (auto bounded = vips::header_within_bounds(image.get()); !bounded)
        return tl::unexpected(CoverPreviewError{CoverPreviewError::Stage::Decode, std::move(bounded.error().message)});
    // Pixels are decoded lazily; copying them to memory surfaces a broken body here.
    const bool decoded = step(image, [](VipsImage* in, VipsImage** out) {
        *out = lib().image_copy_memory(in);
        return *out == nullptr ? -1 : 0;
    });
    if (!decoded || !cover_preview_prepare(image)) {
        return tl::unexpected(cover_preview_failure(CoverPreviewError::Stage::Decode, "unreadable image"));
    }

    const double width = lib().image_get_width(image.get());
    const double height = lib().image_get_height(image.get());
    // The larger ratio makes the shorter side reach the square: 800 x 400 at side 200 gives
    // max(0.25, 0.5) = 0.5, so 400 x 200, from which 100 columns go on either side. Width and
    // height are doubles to keep the divisions fractional.
    const double scale = std::max(side / width, side / height);
    bool ok = step(image, [scale](VipsImage* in, VipsImage** out) {
        return lib().resize(in, out, scale, "kernel", VIPS_KERNEL_LINEAR, nullptr);
    });
    ok = ok && step(image, [side](VipsImage* in, VipsImage** out) {
        const int w = lib().image_get_width(in);
        const int h = lib().image_get_height(in);
        if (w >= side && h >= side)
            return lib().extract_area(in, out, (w - side) / 2, (h - side) / 2, side, side, nullptr);
        // A side that rounding left a pixel short is padded around the centre.
        return lib().gravity(in, out, VIPS_COMPASS_DIRECTION_CENTRE, side, side, nullptr);
    });
    if (!ok) return tl::unexpected(cover_preview_failure(CoverPreviewError::Stage::Decode, "cannot scale image"));

    void* buffer = nullptr;
    std::size_t length = 0;
    // The scaling chain is still lazy, so a failure while it computes pixels shows up here and
    // carries the Encode stage.
    if (lib().jpegsave_buffer(image.get(), &buffer, &length, "Q", quality, "strip", TRUE, nullptr) != 0) {
        return tl::unexpected(cover_preview_failure(CoverPreviewError::Stage::Encode, "jpeg encoding failed"));
    }
    const auto* data = static_cast<const std::uint8_t*>(buffer);
    std::vector<std::uint8_t> jpeg(data, data + length);
    // g_free matches the GLib allocation behind the buffer, whose bytes are already in jpeg.
    g_free(buffer);
    return jpeg;
}

}  // namespace larkspin::artwork
