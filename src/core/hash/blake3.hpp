#pragma once
// BLAKE3 (default hashing mode, 32-byte output), written from the published
// algorithm in portable C++: no SIMD, one chunk at a time. The program hashes
// small files with it (profile pictures, cover names), where this is plenty.
//
//   auto digest = blake3::hash(bytes);        // 32 bytes
//   std::string text = blake3::hex(digest);   // 64 lower-case hex digits
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

private:
    struct Chunk {
        std::array<std::uint32_t, 8> cv;
        std::uint64_t counter = 0;
        std::array<std::uint8_t, 64> block{};
        std::size_t block_len = 0;
        std::size_t blocks_compressed = 0;
    };
    void push_chunk_cv(std::array<std::uint32_t, 8> cv, std::uint64_t total_chunks);

    Chunk chunk_;
    std::vector<std::array<std::uint32_t, 8>> stack_;  // chaining values of complete subtrees
};

Digest hash(std::span<const std::uint8_t> bytes);
Digest hash(std::string_view bytes);

// Lower-case hexadecimal text of a digest (64 characters).
std::string hex(const Digest& digest);

}  // namespace larkspin::blake3
