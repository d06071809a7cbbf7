#pragma once
// The store file's two layers: the entries as plain bytes (a count, then each
// name and secret with its length), and their sealing with AES-256-GCM.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace larkspin::credential_store {

inline constexpr std::size_t kSealKeyBytes = 32;

using Entries = std::map<std::string, std::string, std::less<>>;

std::vector<std::uint8_t> encode_entries(const Entries& entries);
// None when the bytes are not a whole, well-formed entry list.
std::optional<Entries> decode_entries(std::span<const std::uint8_t> bytes);

// nonce (12 bytes) + ciphertext + tag (16 bytes), under a fresh random nonce.
tl::expected<std::vector<std::uint8_t>, std::string> seal(std::span<const std::uint8_t> key,
                                                          std::span<const std::uint8_t> plain);
// Fails when the bytes were not sealed under this key or were changed since.
tl::expected<std::vector<std::uint8_t>, std::string> open_sealed(std::span<const std::uint8_t> key,
                                                                 std::span<const std::uint8_t> sealed);

// Random bytes from the system's generator.
tl::expected<std::vector<std::uint8_t>, std::string> random_bytes(std::size_t count);

}  // namespace larkspin::credential_store
