#pragma once
// Named secrets as one byte string: a count, then each name and secret with its
// length (big-endian 32-bit). The owner-only file holds this; so did the sealed
// store of older versions, inside its ciphertext.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace larkspin::credential_store {

using Entries = std::map<std::string, std::string, std::less<>>;

std::vector<std::uint8_t> encode_entries(const Entries& entries);
// None when the bytes are not a whole, well-formed entry list.
std::optional<Entries> decode_entries(std::span<const std::uint8_t> bytes);

}  // namespace larkspin::credential_store
