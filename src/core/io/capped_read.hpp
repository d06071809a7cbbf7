#pragma once
// A file read into memory up to a byte limit. Callers that refuse files over a
// size ask for one byte past their limit: a file at the limit reads short, a
// larger one reads full, and an oversized file is never read whole.
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/unique_fd.hpp"

namespace larkspin::io {

struct CappedReadError {
    // NotRegular: the path names a folder (code: is_a_directory), a pipe, a
    // device or a socket, and nothing was read.
    enum class Stage { Open, NotRegular, Read };
    Stage stage = Stage::Open;
    std::error_code code;
};

// The system's text, "not a regular file" for anything but a folder at NotRegular.
std::string describe(const CappedReadError& error);

// The file's first bytes, at most max_bytes of them.
tl::expected<std::vector<std::uint8_t>, CappedReadError> read_at_most(const std::filesystem::path& path,
                                                                      std::uint64_t max_bytes);

// A file opened for reading only when it is a regular file (a link is followed).
// It is opened without waiting, so a pipe named in its place cannot hold the
// caller; reads on it block as usual.
tl::expected<base::UniqueFd, CappedReadError> open_regular_file(const std::filesystem::path& path);

// The next bytes of an open file, at most max_bytes of them.
tl::expected<std::vector<std::uint8_t>, CappedReadError> read_at_most(int fd, std::uint64_t max_bytes);

// read_at_most of a file opened by open_regular_file: anything but a regular file
// fails at NotRegular unread.
tl::expected<std::vector<std::uint8_t>, CappedReadError> read_regular_at_most(const std::filesystem::path& path,
                                                                              std::uint64_t max_bytes);

}  // namespace larkspin::io
