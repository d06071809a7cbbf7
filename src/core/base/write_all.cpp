/*
 * Calls write() again from where the last call stopped until nothing is left.
 */
#include "core/base/write_all.hpp"

#include <unistd.h>

#include <cerrno>

namespace larkspin::base {

bool write_all(int fd, const void* data, std::size_t size) noexcept {
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            // A return of zero sets no errno, and trying again could loop forever.
            errno = EIO;
            return false;
        }
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace larkspin::base
