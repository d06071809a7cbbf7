#include "core/artwork/picture_load.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <system_error>

#include "core/artwork/image_signature.hpp"
#include "core/base/unique_fd.hpp"

namespace larkspin::artwork::vips {
namespace {

// Enough for every signature image_format_by_signature reads.
constexpr std::size_t kSignatureBytes = 12;

tl::expected<Image, std::string> loaded(Image image, std::string_view what) {
    if (image) return image;
    std::string detail = take_error();
    return tl::unexpected(detail.empty() ? std::string(what) : std::string(what) + ": " + detail);
}

std::string system_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// The first bytes of a regular file, opened without blocking so that a pipe
// named as a picture cannot hold the caller.
tl::expected<std::array<std::uint8_t, kSignatureBytes>, std::string> signature_of(const std::filesystem::path& file,
                                                                                  std::size_t& length) {
    base::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return tl::unexpected("cannot open " + file.string() + ": " + system_text(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return tl::unexpected("cannot open " + file.string() + ": " + system_text(errno));
    if (!S_ISREG(st.st_mode)) return tl::unexpected(file.string() + " is not a regular file");
    std::array<std::uint8_t, kSignatureBytes> head{};
    length = 0;
    while (length < head.size()) {
        const ssize_t got = ::read(fd.get(), head.data() + length, head.size() - length);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return tl::unexpected("cannot read " + file.string() + ": " + system_text(errno));
        if (got == 0) break;
        length += static_cast<std::size_t>(got);
    }
    return head;
}

}  // namespace

tl::expected<Image, std::string> load_picture(std::span<const std::uint8_t> bytes, VipsAccess access) {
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
    std::size_t length = 0;
    auto head = signature_of(file, length);
    if (!head) return tl::unexpected(std::move(head.error()));
    const auto format = image_format_by_signature(std::span<const std::uint8_t>(head->data(), length));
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
