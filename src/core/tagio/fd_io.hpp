#pragma once
// Positioned reads and writes on an open descriptor, for the byte-level tag
// writers: no shared file position, every short transfer continued.
#include <cstdint>
#include <span>

#include <tl/expected.hpp>

#include "core/base/error.hpp"

namespace larkspin::tagio {

// Reads up to out.size() bytes at `offset`; fewer only at the end of the file.
tl::expected<std::size_t, IoError> read_at(int fd, std::uint64_t offset, std::span<std::uint8_t> out);

// Reads exactly out.size() bytes; false (no error) when the file ends first.
tl::expected<bool, IoError> read_exact_at(int fd, std::uint64_t offset, std::span<std::uint8_t> out);

tl::expected<void, IoError> write_at(int fd, std::uint64_t offset, std::span<const std::uint8_t> bytes);

tl::expected<std::uint64_t, IoError> file_length(int fd);

}  // namespace larkspin::tagio
