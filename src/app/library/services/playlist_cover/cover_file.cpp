/*
 * Reads a picked cover file within a size limit and makes a JPEG preview of it as a data URL.
 * preview_from_file runs the steps from cheap to costly: read, look at the first bytes, check the
 * picture, then cut and encode. Each step returns its own error and ends the work, so later steps
 * see only bytes that passed the earlier ones.
 */
#include "app/library/services/playlist_cover/cover_file.hpp"

#include <utility>

#include "app/library/required_picture.hpp"
#include "core/artwork/cover_preview.hpp"
#include "core/io/capped_read.hpp"
#include "core/scanner/extract/artwork.hpp"
#include "core/text/base64.hpp"
#include "core/text/size_text.hpp"

namespace larkspin::library::playlist_cover {
namespace {

constexpr std::string_view kCoverDataUrlPrefix = "data:image/jpeg;base64,";
constexpr std::string_view kPreviewDecodeRefusal = "decode cover preview: ";

}  // namespace

tl::expected<std::vector<std::uint8_t>, AppError> read_cover_file(const std::filesystem::path& path) {
    auto bytes = io::read_regular_within(path, kCoverFileLimit);
    if (bytes) return std::move(*bytes);
    switch (bytes.error().stage) {
    case io::CappedReadError::Stage::TooLarge:
        // The message carries the limit as a plain byte count, while the "max" parameter carries
        // it as formatted size text.
        return tl::unexpected(AppError::coded(ErrorCode::FileTooLarge,
                                              "image too large: max " + std::to_string(kCoverFileLimit) + " bytes")
                                  .with_param("max", text::format_size(kCoverFileLimit)));
    case io::CappedReadError::Stage::Open:
        return tl::unexpected(AppError::other("open cover image: " + bytes.error().code.message()));
    case io::CappedReadError::Stage::NotRegular:
    // Both stages share the read error below the switch.
    case io::CappedReadError::Stage::Read: break;
    }
    return tl::unexpected(AppError::other("read cover image: " + bytes.error().code.message()));
}

std::optional<std::string_view> sniff_image_format(std::span<const std::uint8_t> bytes) {
    return scanner::artwork::image_extension_by_magic(bytes);
}

tl::expected<std::string, AppError> preview_from_file(const std::filesystem::path& path) {
    auto bytes = read_cover_file(path);
    if (!bytes) return tl::unexpected(bytes.error());
    // The format is judged by content, so the file's extension plays no part.
    if (!sniff_image_format(*bytes)) {
        return tl::unexpected(AppError::coded(ErrorCode::UnsupportedImage, "invalid playlist cover image"));
    }
    if (auto checked = require_picture(*bytes, kPreviewDecodeRefusal); !checked) return tl::unexpected(checked.error());
    auto jpeg = artwork::square_jpeg_preview(*bytes, kCoverPreviewSide, kCoverPreviewQuality);
    if (!jpeg) {
        // A failed encode says nothing against the user's file, so it is a general error; a
        // failure at any other stage is reported as an unsupported image.
        if (jpeg.error().stage == artwork::CoverPreviewError::Stage::Encode) {
            return tl::unexpected(AppError::other("encode cover preview: " + jpeg.error().message));
        }
        return tl::unexpected(
            AppError::coded(ErrorCode::UnsupportedImage, std::string(kPreviewDecodeRefusal) + jpeg.error().message));
    }
    return std::string(kCoverDataUrlPrefix) + text::base64_encode(*jpeg);
}

// Puts the cover refusal prefix before the decoder's message; the preview above uses its own
// prefix instead.
AppError decode_error(std::string_view decoder_message) {
    return AppError::coded(ErrorCode::UnsupportedImage, std::string(kCoverDecodeRefusal) + std::string(decoder_message));
}

}  // namespace larkspin::library::playlist_cover
