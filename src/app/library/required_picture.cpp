/*
 * Runs the shared picture check and, on failure, puts the caller's opening words before the
 * check's message; the decoded result is not passed on.
 */
#include "app/library/required_picture.hpp"

#include <string>

#include "core/artwork/picture_check.hpp"

namespace larkspin::library {

tl::expected<void, AppError> require_picture(std::span<const std::uint8_t> bytes, std::string_view refusal) {
    auto checked = artwork::check_picture(bytes);
    if (!checked)
        return tl::unexpected(
            AppError::coded(ErrorCode::UnsupportedImage, std::string(refusal) + checked.error().message));
    return {};
}

}  // namespace larkspin::library
