/*
 * Picks one decoder from a picture's first bytes and gives back an Image or an error text, for
 * bytes in memory and for files alike. A bitmap goes through decode_bmp and is copied into a
 * library image; any other accepted signature goes to the library's loader for that format. Each
 * path runs ensure_started before its first library call and clears the library's error text
 * before loading, so that loaded() reports what this load said and nothing older.
 * header_within_bounds is a separate step that neither load function runs.
 */
#include "core/artwork/picture_load.hpp"

#include <algorithm>
#include <vector>

#include "core/artwork/bmp_decode.hpp"
#include "core/artwork/image_signature.hpp"
#include "core/io/capped_read.hpp"

namespace larkspin::artwork::vips {
namespace {

// Success is told by the image alone: the loaders' return codes are dropped, so an image still
// empty is the sign of failure. The library's text, if there is one, follows `what` after a colon;
// otherwise `what` stands alone.
tl::expected<Image, std::string> loaded(Image image, std::string_view what) {
    if (image) return image;
    std::string detail = take_error();
    return tl::unexpected(detail.empty() ? std::string(what) : std::string(what) + ": " + detail);
}

// The bitmap's pixels as an sRGB image of the program's own decoding.
tl::expected<Image, std::string> bitmap_image(std::span<const std::uint8_t> bytes, const std::stop_token& stop = {}) {
    // Decoded before the library is started, so a broken bitmap is refused without starting it.
    auto pixels = decode_bmp(bytes, stop);
    if (!pixels) return tl::unexpected("unreadable picture: " + pixels.error());
    if (auto started = ensure_started(); !started) return tl::unexpected(started.error());
    lib().error_clear();
    // The copying call is needed because `pixels` is destroyed when this function returns. Three
    // bands of one byte each match the packed RGB in `rgb`.
    Image image(lib().image_new_from_memory_copy(pixels->rgb.data(), pixels->rgb.size(),
                                                 static_cast<int>(pixels->width), static_cast<int>(pixels->height), 3,
                                                 VIPS_FORMAT_UCHAR));
    if (image) {
        // Raw memory says nothing about its colours, so the image is tagged as sRGB here.
        step(image, [](VipsImage* in, VipsImage** out) {
            return lib().copy(in, out, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
        });
    }
    return loaded(std::move(image), "unreadable picture");
}

}  // namespace

tl::expected<Image, std::string> load_picture(std::span<const std::uint8_t> bytes, VipsAccess access) {
    // No stop token is passed, so a bitmap held in memory is decoded without a way to cut it
    // short.
    if (has_bmp_header(bytes)) return bitmap_image(bytes);
    const auto format = image_format_by_signature(bytes);
    if (!format) return tl::unexpected(std::string(kNotAPicture));
    if (auto started = ensure_started(); !started) return tl::unexpected(started.error());
    lib().error_clear();
    void* data = const_cast<std::uint8_t*>(bytes.data());
    const std::size_t size = bytes.size();
    Image image;
    switch (*format) {
    case ImageFormat::Png:
        lib().pngload_buffer(data, size, image.out(), "fail_on", VIPS_FAIL_ON_ERROR, "access", access, nullptr);
        break;
    case ImageFormat::Jpeg:
        lib().jpegload_buffer(data, size, image.out(), "fail_on", VIPS_FAIL_ON_ERROR, "access", access, nullptr);
        break;
    case ImageFormat::Gif:
        lib().gifload_buffer(data, size, image.out(), "fail_on", VIPS_FAIL_ON_ERROR, "access", access, nullptr);
        break;
    case ImageFormat::Webp:
        lib().webpload_buffer(data, size, image.out(), "fail_on", VIPS_FAIL_ON_ERROR, "access", access, nullptr);
        break;
    }
    return loaded(std::move(image), "unreadable picture");
}

// The library gives sizes as signed ints. Without the clamp to 0, a width of -1 would turn into
// 18446744073709551615 in the cast. The third argument is the bytes of one pixel, bands times
// sample size: 4 * 1 = 4 for 8-bit RGBA, 3 * 2 = 6 for 16-bit RGB.
tl::expected<void, PictureRefusal> header_within_bounds(VipsImage* image, const PictureBounds& bounds) {
    return within_picture_bounds(static_cast<std::uint64_t>(std::max(lib().image_get_width(image), 0)),
                                 static_cast<std::uint64_t>(std::max(lib().image_get_height(image), 0)),
                                 static_cast<std::uint64_t>(lib().image_get_bands(image)) *
                                     static_cast<std::uint64_t>(lib().format_sizeof(lib().image_get_format(image))),
                                 bounds);
}

tl::expected<Image, std::string> load_picture_file(const std::filesystem::path& file, VipsAccess access,
                                                   const std::stop_token& stop) {
    auto fd = io::open_regular_file(file);
    if (!fd) return tl::unexpected(file.string() + ": " + io::describe(fd.error()));
    auto head = io::read_at_most(fd->get(), kSignatureBytes);
    if (!head) return tl::unexpected("cannot read " + file.string() + ": " + io::describe(head.error()));
    if (has_bmp_header(*head)) {
        // Nothing past what the largest bitmap taken can hold is read.
        auto rest = io::read_at_most(fd->get(), kBmpMaxFileBytes - head->size());
        if (!rest) return tl::unexpected("cannot read " + file.string() + ": " + io::describe(rest.error()));
        // The second read goes on where the first left the descriptor, so the joined parts are the
        // file from its start. Taking the head's size off the limit keeps their sum within
        // kBmpMaxFileBytes.
        head->insert(head->end(), rest->begin(), rest->end());
        auto image = bitmap_image(*head, stop);
        if (!image) return tl::unexpected(file.string() + ": " + image.error());
        return image;
    }
    const auto format = image_format_by_signature(*head);
    // TIFF is asked about only when no other signature matched, and load_picture has no such
    // branch.
    const bool tiff = !format && has_tiff_header(*head);
    if (!format && !tiff) return tl::unexpected(file.string() + ": " + std::string(kNotAPicture));
    if (auto started = ensure_started(); !started) return tl::unexpected(file.string() + ": " + started.error());
    lib().error_clear();
    const char* name = file.c_str();
    Image image;
    if (tiff) {
        lib().tiffload(name, image.out(), "fail_on", VIPS_FAIL_ON_ERROR, "access", access, nullptr);
        // Returning here keeps the switch below from reading `format`, which is empty for a TIFF.
        return loaded(std::move(image), "cannot decode " + file.string());
    }
    switch (*format) {
    case ImageFormat::Png:
        lib().pngload(name, image.out(), "fail_on", VIPS_FAIL_ON_ERROR, "access", access, nullptr);
        break;
    case ImageFormat::Jpeg:
        lib().jpegload(name, image.out(), "fail_on", VIPS_FAIL_ON_ERROR, "access", access, nullptr);
        break;
    case ImageFormat::Gif:
        lib().gifload(name, image.out(), "fail_on", VIPS_FAIL_ON_ERROR, "access", access, nullptr);
        break;
    case ImageFormat::Webp:
        lib().webpload(name, image.out(), "fail_on", VIPS_FAIL_ON_ERROR, "access", access, nullptr);
        break;
    }
    return loaded(std::move(image), "cannot decode " + file.string());
}

}  // namespace larkspin::artwork::vips
