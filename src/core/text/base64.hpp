#pragma once
// Base64 in the standard alphabet with padding (RFC 4648, section 4).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::text {

std::string base64_encode(std::span<const std::uint8_t> bytes);

// The bytes of text that base64_encode could have written; none for anything
// else (a length that is not a multiple of four, a character outside the
// alphabet, padding before the end, or padding bits that are not zero).
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace larkspin::text
