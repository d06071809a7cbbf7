#pragma once
// The refusal of a picture the user gave a command (a cover, an artist picture
// or backdrop, a genre's picture) that fails the one picture check
// (artwork::check_picture): coded unsupported_image, with a start the command
// chooses followed by the check's own text. Blocking CPU work.
#include <span>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::library {

inline constexpr std::string_view kPictureRefusal = "unusable picture: ";

// Nothing when `bytes` pass the check; otherwise its refusal, as
// "<refusal><the check's text>" ("unusable picture: image of 30000x30000 exceeds
// the decode limit of 536870912 bytes").
tl::expected<void, AppError> require_picture(std::span<const std::uint8_t> bytes,
                                             std::string_view refusal = kPictureRefusal);

}  // namespace larkspin::library
