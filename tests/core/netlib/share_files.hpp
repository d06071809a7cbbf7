#pragma once
// Files for the shares the transport tests serve: bytes that differ from offset to
// offset, so a range read from the wrong place shows.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "support/byte_files.hpp"

namespace larkspin::netlib::test_share {

inline std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 31 + seed) & 0xFF);
    return bytes;
}

inline void put_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    test::write_file(path, bytes);
}

}  // namespace larkspin::netlib::test_share
