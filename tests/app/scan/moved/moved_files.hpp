#pragma once
// Files for the moved-file tests: contents that no two seeds share, written where
// the test wants them.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "support/byte_files.hpp"

namespace larkspin::scan::moved::test_files {

// `size` bytes that differ from those of any other seed.
inline std::vector<std::uint8_t> content(int seed, std::size_t size = 4096) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t state = 2166136261u ^ static_cast<std::uint32_t>(seed);
    for (auto& b : bytes) {
        state = state * 16777619u + 12345u;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

inline void put(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(file.parent_path());
    test::write_file(file, bytes);
}

}  // namespace larkspin::scan::moved::test_files
