#pragma once
// SHA-256 over OpenSSL's libcrypto, for the digests that outside formats name:
// file names derived from keys and the declared digests of bundled files.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace larkspin::sha256 {

using Digest = std::array<std::uint8_t, 32>;

Digest hash(std::span<const std::uint8_t> bytes);
Digest hash(std::string_view bytes);

// Lower-case hexadecimal text of a digest (64 characters).
std::string hex(const Digest& digest);

}  // namespace larkspin::sha256
