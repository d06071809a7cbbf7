#include "core/hash/sha256.hpp"

#include <openssl/sha.h>

#include "core/hash/blake3.hpp"

namespace larkspin::sha256 {

Digest hash(std::span<const std::uint8_t> bytes) {
    Digest digest{};
    ::SHA256(bytes.data(), bytes.size(), digest.data());
    return digest;
}

Digest hash(std::string_view bytes) {
    return hash(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Both digests are 32 bytes: one writer of their text.
std::string hex(const Digest& digest) { return blake3::hex(digest); }

}  // namespace larkspin::sha256
