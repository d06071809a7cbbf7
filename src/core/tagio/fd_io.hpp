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

// Moves the bytes from `from` to the end of the file `by` bytes further on, from
// the end backwards so that nothing is read after being overwritten. The bytes
// between `from` and `from + by` keep their old contents.
tl::expected<void, IoError> shift_tail(int fd, std::uint64_t from, std::uint64_t by);

// Replaces the `old_length` bytes at `offset` by `bytes`: what follows them moves
// so that it comes right after the new bytes, and the file grows or shrinks by
// the difference. A failure halfway leaves the file partly moved, so callers
// edit a copy.
tl::expected<void, IoError> replace_range(int fd, std::uint64_t offset, std::uint64_t old_length,
                                          std::span<const std::uint8_t> bytes);

}  // namespace larkspin::tagio
