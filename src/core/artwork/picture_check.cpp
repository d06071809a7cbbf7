/*
 * Judges picture bytes by running the cheap tests before the costly one: signature, header,
 * bounds, then a decode of every row. The first test to fail ends the check and supplies the fault
 * and its message. The bounds test is plain arithmetic on numbers, so it needs no image.
 */
#include "core/artwork/picture_check.hpp"

#include <algorithm>
#include <utility>

#include "core/artwork/image_signature.hpp"
#include "core/artwork/picture_load.hpp"
#include "core/artwork/vips_image.hpp"

namespace larkspin::artwork {

tl::expected<void, PictureRefusal> within_picture_bounds(std::uint64_t width, std::uint64_t height,
                                                         std::uint64_t bytes_per_pixel, const PictureBounds& bounds) {
    const std::string image = "image of " + std::to_string(width) + "x" + std::to_string(height);
    const auto too_large = [&](const std::string& limit) {
        return tl::unexpected(PictureRefusal{PictureFault::TooLarge, image + " exceeds the " + limit});
    };
    // Must come before the pixel tests, because more_than divides by the width.
    if (width == 0 || height == 0) return tl::unexpected(PictureRefusal{PictureFault::NoPixels, image + " has no pixels"});
    // More pixels than a limit allows, asked without multiplying: the header's
    // numbers may be anything.
    const auto more_than = [&](std::uint64_t max_pixels) { return width > max_pixels || height > max_pixels / width; };
    // At 3 bytes a pixel the default limit allows 178956970 pixels. A width of 30000 then leaves
    // 5965 rows, so 30000x30000 is refused, while 16384 leaves 10922. Zero bytes a pixel counts as
    // one, which keeps the division defined.
    if (more_than(bounds.max_decoded_bytes / std::max<std::uint64_t>(bytes_per_pixel, 1)))
        return too_large("decode limit of " + std::to_string(bounds.max_decoded_bytes) + " bytes");
    if (width > bounds.max_side || height > bounds.max_side)
        return too_large("limit of " + std::to_string(bounds.max_side) + " pixels a side");
    if (more_than(bounds.max_pixels)) return too_large("limit of " + std::to_string(bounds.max_pixels) + " pixels");
    return {};
}

tl::expected<PictureSize, PictureRefusal> check_picture(std::span<const std::uint8_t> bytes,
                                                       const PictureBounds& bounds) {
    if (!has_bmp_header(bytes) && !image_format_by_signature(bytes))
        return tl::unexpected(PictureRefusal{PictureFault::NotAPicture, std::string(vips::kNotAPicture)});
    // Sequential: the decode below asks for the rows from the top, once each.
    auto image = vips::load_picture(bytes, VIPS_ACCESS_SEQUENTIAL);
    if (!image) return tl::unexpected(PictureRefusal{PictureFault::Unreadable, std::move(image.error())});
    // Has to precede the decode, or a header naming a huge canvas would cost the work of all its
    // rows.
    if (auto bounded = vips::header_within_bounds(image->get(), bounds); !bounded) return tl::unexpected(bounded.error());
    if (!vips::decodes_every_row(image->get())) {
        // The decoder may leave no text behind, so a fixed one stands in and the message is never
        // empty.
        std::string detail = vips::take_error();
        return tl::unexpected(
            PictureRefusal{PictureFault::Unreadable, detail.empty() ? std::string("cannot decode pixels") : detail});
    }
    return PictureSize{static_cast<std::uint32_t>(vips::lib().image_get_width(image->get())),
                       static_cast<std::uint32_t>(vips::lib().image_get_height(image->get()))};
}

}  // namespace larkspin::artwork
