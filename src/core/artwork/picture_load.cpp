#include "core/artwork/picture_load.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>
#include <cerrno>
#include <system_error>

#include "core/artwork/bmp_decode.hpp"
#include "core/artwork/image_signature.hpp"
#include "core/base/unique_fd.hpp"

namespace larkspin::artwork::vips {
namespace {

// Enough for every signature image_format_by_signature and has_bmp_header read.
constexpr std::size_t kSignatureBytes = 18;

tl::expected<Image, std::string> loaded(Image image, std::string_view what) {
    if (image) return image;
    std::string detail = take_error();
    return tl::unexpected(detail.empty() ? std::string(what) : std::string(what) + ": " + detail);
}

std::string system_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// A regular file opened without blocking, so that a pipe named as a picture
// cannot hold the caller.
tl::expected<base::UniqueFd, std::string> open_regular(const std::filesystem::path& file) {
    base::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return tl::unexpected("cannot open " + file.string() + ": " + system_text(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return tl::unexpected("cannot open " + file.string() + ": " + system_text(errno));
    if (!S_ISREG(st.st_mode)) return tl::unexpected(file.string() + " is not a regular file");
    return fd;
}

// Appends up to `limit` more bytes from the descriptor (fewer at its end).
tl::expected<void, std::string> read_into(int fd, std::vector<std::uint8_t>& bytes, std::size_t limit,
                                          const std::filesystem::path& file) {
    std::uint8_t piece[65536];
    std::size_t taken = 0;
    while (taken < limit) {
        const std::size_t want = std::min(sizeof piece, limit - taken);
        const ssize_t got = ::read(fd, piece, want);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return tl::unexpected("cannot read " + file.string() + ": " + system_text(errno));
        if (got == 0) break;
        bytes.insert(bytes.end(), piece, piece + got);
        taken += static_cast<std::size_t>(got);
    }
    return {};
}

// The bitmap's pixels as an sRGB image of the program's own decoding.
tl::expected<Image, std::string> bitmap_image(std::span<const std::uint8_t> bytes) {
    auto pixels = decode_bmp(bytes);
    if (!pixels) return tl::unexpected("unreadable picture: " + pixels.error());
    ensure_started();
    vips_error_clear();
    Image image(vips_image_new_from_memory_copy(pixels->rgb.data(), pixels->rgb.size(),
                                                static_cast<int>(pixels->width), static_cast<int>(pixels->height), 3,
                                                VIPS_FORMAT_UCHAR));
    if (image) {
        step(image, [](VipsImage* in, VipsImage** out) {
            return vips_copy(in, out, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
        });
    }
    return loaded(std::move(image), "unreadable picture");
}

}  // namespace

tl::expected<Image, std::string> load_picture(std::span<const std::uint8_t> bytes, VipsAccess access) {
    if (has_bmp_header(bytes)) return bitmap_image(bytes);
    const auto format = image_format_by_signature(bytes);
    if (!format) return tl::unexpected(std::string(kNotAPicture));
    ensure_started();
    vips_error_clear();
    void* data = const_cast<std::uint8_t*>(bytes.data());
    const std::size_t size = bytes.size();
    Image image;
    switch (*format) {
    case ImageFormat::Png:
        vips_pngload_buffer(data, size, image.out(), "fail_on", VIPS_FAIL_ON_ERROR, "access", access, nullptr);
        break;
    case ImageFormat::Jpeg:
        vips_jpegload_buffer(data, size, image.out(), "fail_on", VIPS_FAIL_ON_ERROR, "access", access, nullptr);
        break;
    case ImageFormat::Gif:
        vips_gifload_buffer(data, size, image.out(), "fail_on", VIPS_FAIL_ON_ERROR, "access", access, nullptr);
        break;
    case ImageFormat::Webp:
        vips_webpload_buffer(data, size, image.out(), "fail_on", VIPS_FAIL_ON_ERROR, "access", access, nullptr);
        break;
    }
    return loaded(std::move(image), "unreadable picture");
}

tl::expected<Image, std::string> load_picture_file(const std::filesystem::path& file, VipsAccess access) {
    auto fd = open_regular(file);
    if (!fd) return tl::unexpected(std::move(fd.error()));
    std::vector<std::uint8_t> head;
    if (auto read = read_into(fd->get(), head, kSignatureBytes, file); !read) return tl::unexpected(read.error());
    if (has_bmp_header(head)) {
        // Nothing past what the largest bitmap taken can hold is read.
        if (auto read = read_into(fd->get(), head, kBmpMaxFileBytes - head.size(), file); !read)
            return tl::unexpected(read.error());
        auto image = bitmap_image(head);
        if (!image) return tl::unexpected(file.string() + ": " + image.error());
        return image;
    }
    const auto format = image_format_by_signature(head);
    if (!format) return tl::unexpected(file.string() + ": " + std::string(kNotAPicture));
    ensure_started();
    vips_error_clear();
    const char* name = file.c_str();
    Image image;
    switch (*format) {
    case ImageFormat::Png:
        vips_pngload(name, image.out(), "fail_on", VIPS_FAIL_ON_ERROR, "access", access, nullptr);
        break;
    case ImageFormat::Jpeg:
        vips_jpegload(name, image.out(), "fail_on", VIPS_FAIL_ON_ERROR, "access", access, nullptr);
        break;
    case ImageFormat::Gif:
        vips_gifload(name, image.out(), "fail_on", VIPS_FAIL_ON_ERROR, "access", access, nullptr);
        break;
    case ImageFormat::Webp:
        vips_webpload(name, image.out(), "fail_on", VIPS_FAIL_ON_ERROR, "access", access, nullptr);
        break;
    }
    return loaded(std::move(image), "cannot decode " + file.string());
}

}  // namespace larkspin::artwork::vips
