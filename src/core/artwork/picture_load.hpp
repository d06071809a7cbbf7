#pragma once
// Module-private: the one way outside picture bytes enter the image library.
// The format is read from the first bytes (image_signature.hpp) and only that
// format's own loader runs (for bitmaps, the program's own decoder), never the library's guess among all the loaders it
// knows: general-purpose loaders (a whole image suite, document renderers) read
// far more than pictures and write temporary files of their own outside the
// program's folders. Included only by the .cpp files that decode pictures.
#include <cstdint>
#include <filesystem>
#include <span>
#include <stop_token>
#include <string>

#include <tl/expected.hpp>

#include "core/artwork/picture_check.hpp"
#include "core/artwork/vips_image.hpp"

namespace larkspin::artwork::vips {

// The picture's header read (its pixels are decoded when first used), failing on
// any decode error rather than leaving blank regions. The bytes are not copied:
// they must outlive the image and everything made from it. A format other than
// PNG, JPEG, GIF, WebP or a bitmap (bmp_decode.hpp, decoded by the program and
// copied, so its bytes need not outlive it) fails with kNotAPicture; any thread.
tl::expected<Image, std::string> load_picture(std::span<const std::uint8_t> bytes, VipsAccess access);

// The same from a file, read by the library as it decodes; a TIFF file is read
// too (has_tiff_header). Anything but a regular file (a folder, a pipe, a device)
// is refused without reading it. A bitmap, which the program decodes here, stops
// between its rows once `stop` is requested (see give_up_on_stop for the rest).
tl::expected<Image, std::string> load_picture_file(const std::filesystem::path& file, VipsAccess access,
                                                   const std::stop_token& stop = {});

// within_picture_bounds of the loaded image's header; nothing is decoded.
tl::expected<void, PictureRefusal> header_within_bounds(VipsImage* image, const PictureBounds& bounds = {});

inline constexpr std::string_view kNotAPicture = "not a PNG, JPEG, GIF, WebP or BMP picture";

}  // namespace larkspin::artwork::vips
