#pragma once
// A file read into memory up to a byte limit. Callers that refuse files over a
// size ask for one byte past their limit: a file at the limit reads short, a
// larger one reads full, and an oversized file is never read whole.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/unique_fd.hpp"

namespace larkspin::io {

struct CappedReadError {
    // NotRegular: the path names a folder (code: is_a_directory), a pipe, a
    // device or a socket, and nothing was read. TooLarge: the file holds more than
    // the caller's limit (code: file_too_large); `size` is its length when the
    // length was read before the file grew past the limit.
    enum class Stage { Open, NotRegular, TooLarge, Read };
    Stage stage = Stage::Open;
    std::error_code code;
    std::optional<std::uint64_t> size{};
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

// A regular file the caller may keep whole only up to `max_bytes`, opened by
// open_regular_within, which looks at its length first: a longer one is refused
// at TooLarge before a byte is read, and before it is opened (so also when it
// cannot be). The caller may read its first bytes (read_at_most on `fd`) to tell
// its kind before reading the rest with read_rest_within.
struct BoundedFile {
    base::UniqueFd fd;
    std::uint64_t size = 0;  // the length when it was opened
    std::uint64_t max_bytes = 0;
};
tl::expected<BoundedFile, CappedReadError> open_regular_within(const std::filesystem::path& path,
                                                               std::uint64_t max_bytes);

// The rest of the file appended to `bytes` (what the caller has read of it so
// far); TooLarge, with no size, when it has grown past the limit since it was
// opened. Never more than one byte past the limit is held.
tl::expected<void, CappedReadError> read_rest_within(const BoundedFile& file, std::vector<std::uint8_t>& bytes);

// open_regular_within and read_rest_within: the whole file, when it holds at
// most `max_bytes`.
tl::expected<std::vector<std::uint8_t>, CappedReadError> read_regular_within(const std::filesystem::path& path,
                                                                             std::uint64_t max_bytes);

}  // namespace larkspin::io
