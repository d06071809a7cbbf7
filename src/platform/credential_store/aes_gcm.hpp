#pragma once
// AES-256-GCM over a byte string, for the value seal and for reading the store
// files of older versions. The associated data names what a sealed text is for,
// so a text sealed for one purpose never opens as another.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace larkspin::credential_store {

inline constexpr std::size_t kSealKeyBytes = 32;

// nonce (12 bytes) + ciphertext + tag (16 bytes), under a fresh random nonce.
tl::expected<std::vector<std::uint8_t>, std::string> seal(std::span<const std::uint8_t> key,
                                                          std::span<const std::uint8_t> plain,
                                                          std::string_view associated);
// Fails when the bytes were not sealed under this key and associated data, or
// were changed since.
tl::expected<std::vector<std::uint8_t>, std::string> open_sealed(std::span<const std::uint8_t> key,
                                                                 std::span<const std::uint8_t> sealed,
                                                                 std::string_view associated);

// Random bytes from the system's generator.
tl::expected<std::vector<std::uint8_t>, std::string> random_bytes(std::size_t count);

}  // namespace larkspin::credential_store
