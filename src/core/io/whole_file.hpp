#pragma once
// A file read whole into memory: small files the program keeps itself (the
// files plug-ins keep, a record of pending exports). A file someone else names
// is read through capped_read.hpp, within a limit.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include <tl/expected.hpp>

namespace larkspin::io {

// Every byte of the file, or the system's reason it could not be opened or read
// (no such file: std::errc::no_such_file_or_directory).
tl::expected<std::vector<std::uint8_t>, std::error_code> read_file_bytes(const std::filesystem::path& path);

// Every byte of the file; none when it cannot be opened or a read fails.
std::optional<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path);

}  // namespace larkspin::io
