#include "core/artwork/png_decode.hpp"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace larkspin::artwork {
namespace {

// libpng reports a fatal error by calling the error function, which must not
// return: png_longjmp goes back to the setjmp of the function that made the
// call. Those functions hold nothing with a destructor between their setjmp and
// the jump.
struct PngFailure {
    char message[256];
};

struct PngSource {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

[[noreturn]] void jump_out(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    png_longjmp(png, 1);
}

void ignore_warning(png_structp, png_const_charp) {}

void read_source(png_structp png, png_bytep out, std::size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->bytes.size() - source->at) png_error(png, "not enough data");
    std::memcpy(out, source->bytes.data() + source->at, length);
    source->at += length;
}

struct Reader {
    explicit Reader(std::span<const std::uint8_t> bytes) : source{bytes} {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, jump_out, ignore_warning);
        if (png != nullptr) info = png_create_info_struct(png);
    }
    ~Reader() { png_destroy_read_struct(&png, &info, nullptr); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngFailure failure{};
    PngSource source;
};

struct PngLayout {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bit_depth = 0;
    int colour_type = 0;
    bool transparent_colour = false;
};

bool read_header(Reader& r, PngLayout& layout) {
    if (setjmp(png_jmpbuf(r.png)) != 0) return false;
    png_set_read_fn(r.png, &r.source, read_source);
    png_read_info(r.png, r.info);
    png_get_IHDR(r.png, r.info, &layout.width, &layout.height, &layout.bit_depth, &layout.colour_type, nullptr,
                 nullptr, nullptr);
    layout.transparent_colour = png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0;
    return true;
}

// False at a fault, or when `stop` is asked for between two rows (the caller
// tells the two apart by the token). `out` has room reserved for every row and
// grows by each row as the first pass reaches it, as the JPEG reader's does, so
// that neither the zeroing of a large cover's pixels nor its decoding is a piece
// of work that no stop can cut short. An interlaced picture reads every row once
// per pass.
bool read_rows(Reader& r, std::vector<std::uint8_t>& out, std::size_t row_bytes, png_uint_32 height,
               const std::stop_token& stop) {
    if (setjmp(png_jmpbuf(r.png)) != 0) return false;
    png_set_expand(r.png);
    png_set_strip_16(r.png);
    png_set_gray_to_rgb(r.png);
    png_set_add_alpha(r.png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    if (png_get_rowbytes(r.png, r.info) != row_bytes) png_error(r.png, "unexpected row layout");
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
            if (stop.stop_requested()) return false;
            if (out.size() < (static_cast<std::size_t>(y) + 1) * row_bytes)
                out.resize((static_cast<std::size_t>(y) + 1) * row_bytes);
            png_read_row(r.png, out.data() + static_cast<std::size_t>(y) * row_bytes, nullptr);
        }
    }
    png_read_end(r.png, nullptr);
    return true;
}

// What the header says one pixel takes decoded as the file holds it: its
// channels (a palette's entries are RGB; a transparent colour adds alpha) at one
// or two bytes each.
std::uint64_t stored_pixel_bytes(const PngLayout& layout) {
    const bool colour = (layout.colour_type & PNG_COLOR_MASK_COLOR) != 0;
    const bool alpha = (layout.colour_type & PNG_COLOR_MASK_ALPHA) != 0 || layout.transparent_colour;
    return static_cast<std::uint64_t>((colour ? 3 : 1) + (alpha ? 1 : 0)) * (layout.bit_depth == 16 ? 2 : 1);
}

tl::unexpected<PictureRefusal> unreadable(const Reader& r) {
    const bool said = r.failure.message[0] != '\0';
    return tl::unexpected(
        PictureRefusal{PictureFault::Unreadable, said ? std::string(r.failure.message) : "cannot decode pixels"});
}

}  // namespace

tl::expected<RgbaPixels, PictureRefusal> decode_png(std::span<const std::uint8_t> bytes, const PictureBounds& bounds,
                                                   const std::stop_token& stop) {
    Reader r(bytes);
    if (r.png == nullptr || r.info == nullptr)
        return tl::unexpected(PictureRefusal{PictureFault::Unreadable, "cannot start the PNG decoder"});
    PngLayout layout;
    if (!read_header(r, layout)) return unreadable(r);
    if (auto bounded = within_picture_bounds(layout.width, layout.height, stored_pixel_bytes(layout), bounds);
        !bounded)
        return tl::unexpected(std::move(bounded.error()));
    const std::size_t row_bytes = static_cast<std::size_t>(layout.width) * 4;
    RgbaPixels pixels{layout.width, layout.height, {}};
    // Reserved whole, so the rows never move while they are decoded into it.
    pixels.rgba.reserve(row_bytes * layout.height);
    if (!read_rows(r, pixels.rgba, row_bytes, layout.height, stop)) return unreadable(r);
    return pixels;
}

}  // namespace larkspin::artwork
