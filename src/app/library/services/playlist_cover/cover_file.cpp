#include "app/library/services/playlist_cover/cover_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/artwork/cover_preview.hpp"
#include "core/scanner/extract/artwork.hpp"
#include "core/text/base64.hpp"
#include "core/text/size_text.hpp"

namespace larkspin::library::playlist_cover {
namespace {

constexpr std::string_view kCoverDataUrlPrefix = "data:image/jpeg;base64,";

struct CoverFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string cover_system_error(int error) { return std::strerror(error); }

}  // namespace

tl::expected<std::vector<std::uint8_t>, AppError> read_cover_file(const std::filesystem::path& path) {
    std::unique_ptr<std::FILE, CoverFileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return tl::unexpected(AppError::other("open cover image: " + cover_system_error(errno)));

    // One byte past the limit tells a file at the limit from a larger one.
    const std::size_t cap = kCoverFileLimit + 1;
    std::vector<std::uint8_t> bytes(cap);
    std::size_t got = 0;
    while (got < cap) {
        const std::size_t n = std::fread(bytes.data() + got, 1, cap - got, file.get());
        got += n;
        if (n == 0) {
            if (std::ferror(file.get()) != 0) {
                return tl::unexpected(AppError::other("read cover image: " + cover_system_error(errno)));
            }
            break;
        }
    }
    if (got < cap) {
        bytes.resize(got);
        return bytes;
    }
    return tl::unexpected(AppError::coded(ErrorCode::FileTooLarge,
                                          "image too large: max " + std::to_string(kCoverFileLimit) + " bytes")
                              .with_param("max", text::format_size(kCoverFileLimit)));
}

tl::expected<std::string, AppError> preview_from_file(const std::filesystem::path& path) {
    auto bytes = read_cover_file(path);
    if (!bytes) return tl::unexpected(bytes.error());
    if (!scanner::artwork::image_extension_by_magic(*bytes)) {
        return tl::unexpected(AppError::coded(ErrorCode::UnsupportedImage, "invalid playlist cover image"));
    }
    auto jpeg = artwork::square_jpeg_preview(*bytes, kCoverPreviewSide, kCoverPreviewQuality);
    if (!jpeg) {
        if (jpeg.error().stage == artwork::CoverPreviewError::Stage::Encode) {
            return tl::unexpected(AppError::other("encode cover preview: " + jpeg.error().message));
        }
        return tl::unexpected(
            AppError::coded(ErrorCode::UnsupportedImage, "decode cover preview: " + jpeg.error().message));
    }
    return std::string(kCoverDataUrlPrefix) + text::base64_encode(*jpeg);
}

AppError decode_error(std::string_view decoder_message) {
    return AppError::coded(ErrorCode::UnsupportedImage, "cover image decode: " + std::string(decoder_message));
}

}  // namespace larkspin::library::playlist_cover
