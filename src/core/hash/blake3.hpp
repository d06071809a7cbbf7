#pragma once
// BLAKE3 (default hashing mode, 32-byte output) over the official C code, which
// picks the fastest SIMD back end of the processor at run time (SSE2 up to
// AVX-512). The library scanner hashes every file it reads, so speed matters here.
//
//   auto digest = blake3::hash(bytes);        // 32 bytes
//   std::string text = blake3::hex(digest);   // 64 lower-case hex digits
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace larkspin::blake3 {

using Digest = std::array<std::uint8_t, 32>;

// Incremental hasher: update() any number of times, then finish(). Not
// thread-safe; a finished hasher may still be updated and finished again.
class Hasher {
public:
    Hasher();
    void update(std::span<const std::uint8_t> bytes);
    void update(std::string_view bytes);
    Digest finish() const;

    // Size and alignment of the C library's hasher state, held here as plain bytes
    // so that the C header stays out of every includer (checked in blake3.cpp).
    static constexpr std::size_t kStateSize = 1912;
    static constexpr std::size_t kStateAlign = 8;

private:
    alignas(kStateAlign) std::array<std::byte, kStateSize> state_;
};

Digest hash(std::span<const std::uint8_t> bytes);
Digest hash(std::string_view bytes);

// Lower-case hexadecimal text of a digest (64 characters).
std::string hex(const Digest& digest);

}  // namespace larkspin::blake3
