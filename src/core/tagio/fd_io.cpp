#include "core/tagio/fd_io.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace larkspin::tagio {

namespace {
IoError fd_io_error() { return IoError::from(std::error_code(errno, std::generic_category())); }
}  // namespace

tl::expected<std::size_t, IoError> read_at(int fd, std::uint64_t offset, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return tl::unexpected(fd_io_error());
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

tl::expected<bool, IoError> read_exact_at(int fd, std::uint64_t offset, std::span<std::uint8_t> out) {
    auto got = read_at(fd, offset, out);
    if (!got) return tl::unexpected(std::move(got.error()));
    return *got == out.size();
}

tl::expected<void, IoError> write_at(int fd, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return tl::unexpected(fd_io_error());
        }
        if (n == 0) return tl::unexpected(IoError::from_errno(EIO));
        done += static_cast<std::size_t>(n);
    }
    return {};
}

tl::expected<std::uint64_t, IoError> file_length(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return tl::unexpected(fd_io_error());
    return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace larkspin::tagio
