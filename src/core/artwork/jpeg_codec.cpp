#include "core/artwork/jpeg_codec.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jerror.h>
#include <jpeglib.h>

namespace larkspin::artwork {
namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return:
// it jumps back to the setjmp of the function that made the call. Those
// functions hold nothing with a destructor between their setjmp and the jump.
struct JpegFailure {
    jpeg_error_mgr manager;  // first: libjpeg hands back a pointer to it
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jump_out(j_common_ptr info) {
    auto* failure = reinterpret_cast<JpegFailure*>(info->err);
    info->err->format_message(info, failure->message);
    std::longjmp(failure->jump, 1);
}

// A picture cut short is refused: libjpeg would only warn and fill the missing
// rows with grey.
void on_message(j_common_ptr info, int level) {
    if (level >= 0) return;
    if (info->err->msg_code == JWRN_JPEG_EOF) jump_out(info);
    ++info->err->num_warnings;
}

void install(JpegFailure& failure, jpeg_error_mgr*& err) {
    err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jump_out;
    failure.manager.emit_message = on_message;
    failure.message[0] = '\0';
}

struct Decompressor {
    Decompressor() { install(failure, info.err); }
    ~Decompressor() { jpeg_destroy_decompress(&info); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
    jpeg_decompress_struct info{};
    JpegFailure failure{};
};

bool read_header(Decompressor& d, std::span<const std::uint8_t> bytes) {
    if (setjmp(d.failure.jump) != 0) return false;
    jpeg_create_decompress(&d.info);
    jpeg_mem_src(&d.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&d.info, TRUE);
    return true;
}

// False at a fault, or when `stop` is asked for between two rows (the caller
// tells the two apart by the token). `out` has room reserved for every row and
// grows by each row just before it is decoded: zeroing a large cover's pixels
// at once (25 MB at 2500 x 2500), with their page faults, was a piece of work
// no stop could cut short, and on a loaded machine at a background worker's
// priority it took most of a second.
bool read_rows(Decompressor& d, std::vector<std::uint8_t>& out, const std::stop_token& stop) {
    if (setjmp(d.failure.jump) != 0) return false;
    d.info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&d.info);
    const std::size_t stride = static_cast<std::size_t>(d.info.output_width) * 4;
    while (d.info.output_scanline < d.info.output_height) {
        if (stop.stop_requested()) return false;
        out.resize((static_cast<std::size_t>(d.info.output_scanline) + 1) * stride);
        JSAMPROW row = out.data() + d.info.output_scanline * stride;
        jpeg_read_scanlines(&d.info, &row, 1);
    }
    jpeg_finish_decompress(&d.info);
    return true;
}

struct Compressor {
    Compressor() { install(failure, info.err); }
    ~Compressor() {
        jpeg_destroy_compress(&info);
        std::free(buffer);
    }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
    jpeg_compress_struct info{};
    JpegFailure failure{};
    unsigned char* buffer = nullptr;  // libjpeg's, grown by it as it writes
    unsigned long size = 0;
};

bool compress(Compressor& c, const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height, int quality) {
    if (setjmp(c.failure.jump) != 0) return false;
    jpeg_create_compress(&c.info);
    jpeg_mem_dest(&c.info, &c.buffer, &c.size);
    c.info.image_width = width;
    c.info.image_height = height;
    c.info.input_components = 3;
    c.info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c.info);
    jpeg_set_quality(&c.info, quality, TRUE);
    jpeg_start_compress(&c.info, TRUE);
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    while (c.info.next_scanline < height) {
        JSAMPROW row = const_cast<std::uint8_t*>(rgb + c.info.next_scanline * stride);
        jpeg_write_scanlines(&c.info, &row, 1);
    }
    jpeg_finish_compress(&c.info);
    return true;
}

tl::unexpected<PictureRefusal> unreadable(const JpegFailure& failure) {
    return tl::unexpected(PictureRefusal{PictureFault::Unreadable, failure.message[0] != '\0'
                                                                        ? std::string(failure.message)
                                                                        : std::string("cannot decode pixels")});
}

}  // namespace

tl::expected<std::optional<RgbaPixels>, PictureRefusal> decode_jpeg(std::span<const std::uint8_t> bytes,
                                                                    const PictureBounds& bounds,
                                                                    const std::stop_token& stop) {
    Decompressor d;
    if (!read_header(d, bytes)) return unreadable(d.failure);
    if (d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK) return std::nullopt;
    const std::uint32_t width = d.info.image_width;
    const std::uint32_t height = d.info.image_height;
    if (auto bounded = within_picture_bounds(width, height, static_cast<std::uint64_t>(d.info.num_components), bounds);
        !bounded)
        return tl::unexpected(std::move(bounded.error()));
    RgbaPixels pixels{width, height, {}};
    // Reserved whole, so the rows never move while they are decoded into it.
    pixels.rgba.reserve(static_cast<std::size_t>(width) * height * 4);
    if (!read_rows(d, pixels.rgba, stop)) return unreadable(d.failure);
    return pixels;
}

tl::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(std::span<const std::uint8_t> rgb,
                                                                 std::uint32_t width, std::uint32_t height,
                                                                 int quality) {
    if (width == 0 || height == 0 || rgb.size() < static_cast<std::size_t>(width) * height * 3)
        return tl::unexpected(std::string("no pixels to encode"));
    Compressor c;
    if (!compress(c, rgb.data(), width, height, quality)) return tl::unexpected(std::string(c.failure.message));
    return std::vector<std::uint8_t>(c.buffer, c.buffer + c.size);
}

}  // namespace larkspin::artwork
