#pragma once
// Writing a whole buffer to a file descriptor, which one write call need not do.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace larkspin::base {

// Writes every byte of `data` to `fd`, going on after short writes and
// interrupted calls. False on the first failure, with errno set (EIO when the
// system took no byte without saying why). For files and pipes; a socket whose
// peer may be gone wants send() with MSG_NOSIGNAL instead.
bool write_all(int fd, const void* data, std::size_t size) noexcept;

inline bool write_all(int fd, std::span<const std::uint8_t> bytes) noexcept {
    return write_all(fd, bytes.data(), bytes.size());
}

inline bool write_all(int fd, std::string_view text) noexcept { return write_all(fd, text.data(), text.size()); }

}  // namespace larkspin::base
