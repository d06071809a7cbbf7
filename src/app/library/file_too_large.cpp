/*
 * Builds the refusal, passing the size and the limit through the same formatter so that both read
 * alike.
 */
#include "app/library/file_too_large.hpp"

#include <string>

#include "core/text/size_text.hpp"

namespace larkspin::library {

AppError file_too_large(std::optional<std::uint64_t> size, std::uint64_t limit) {
    // The blank belongs to the size, so an unknown size leaves no double space.
    const std::string shown = size ? text::format_size(*size) + " " : std::string();
    const std::string max = text::format_size(limit);
    return AppError::coded(ErrorCode::FileTooLarge, "file too large: " + shown + "(max " + max + ")")
        .with_param("max", max);
}

}  // namespace larkspin::library
