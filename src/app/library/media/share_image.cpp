/*
 * Hands the bytes to the atomic writer and turns its failure into an AppError, adding only a
 * prefix that says which write failed.
 */
#include "app/library/media/share_image.hpp"

#include <string>

#include "core/base/atomic_write.hpp"

namespace larkspin::library::share_image {

tl::expected<void, AppError> save_share_image(std::span<const std::uint8_t> bytes,
                                              const std::filesystem::path& target) {
    auto written = atomic_write::write_file(target, bytes);
    if (!written) return tl::unexpected(AppError::other("share image write: " + written.error().message));
    return {};
}

}  // namespace larkspin::library::share_image
