#pragma once
// A file read whole into memory: cover and artist pictures found beside audio
// files, which are stored byte for byte.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace larkspin::io {

// Every byte of the file; none when it cannot be opened or a read fails.
std::optional<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path);

}  // namespace larkspin::io
