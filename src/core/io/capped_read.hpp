#pragma once
// A file read into memory up to a byte limit. Callers that refuse files over a
// size ask for one byte past their limit: a file at the limit reads short, a
// larger one reads full, and an oversized file is never read whole.
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include <tl/expected.hpp>

namespace larkspin::io {

struct CappedReadError {
    enum class Stage { Open, Read };
    Stage stage = Stage::Open;
    std::error_code code;
};

// The file's first bytes, at most max_bytes of them.
tl::expected<std::vector<std::uint8_t>, CappedReadError> read_at_most(const std::filesystem::path& path,
                                                                      std::uint64_t max_bytes);

// The same for a file the user named: anything but a regular file (a FIFO, a
// device, a folder) fails at the Read stage with base::not_a_regular_file(),
// without blocking.
tl::expected<std::vector<std::uint8_t>, CappedReadError> read_regular_at_most(const std::filesystem::path& path,
                                                                              std::uint64_t max_bytes);

}  // namespace larkspin::io
