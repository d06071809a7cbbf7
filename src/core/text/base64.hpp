#pragma once
// Base64 in the standard alphabet with padding (RFC 4648, section 4).
#include <cstdint>
#include <span>
#include <string>

namespace larkspin::text {

std::string base64_encode(std::span<const std::uint8_t> bytes);

}  // namespace larkspin::text
