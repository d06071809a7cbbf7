#include "core/io/copy_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>

#include "core/base/unique_fd.hpp"

namespace larkspin::fs_util {

namespace fs = std::filesystem;

namespace {

// Large enough that a big file needs few calls, small enough that a cancel
// between files is never far away.
constexpr std::size_t kKernelChunk = std::size_t{1} << 30;
constexpr std::size_t kBufferBytes = std::size_t{1} << 17;

enum class KernelCopy { Finished, Declined };

// The kernel declines a pair of files it cannot copy between (another file
// system, no support, a special file); the caller then copies by hand from where
// the kernel stopped.
bool kernel_declines(int err) noexcept {
    return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP || err == EBADF ||
           err == EPERM || err == ETXTBSY;
}

tl::expected<KernelCopy, IoError> copy_in_kernel(int from, int to, const fs::path& destination) {
    for (;;) {
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, kKernelChunk, 0);
        if (n > 0) continue;
        // Zero is the end as the kernel sees it; pseudo files report it at once,
        // so the hand copy has the last word on where the file ends.
        if (n == 0) return KernelCopy::Declined;
        if (errno == EINTR) continue;
        if (kernel_declines(errno)) return KernelCopy::Declined;
        return tl::unexpected(IoError::from_errno(errno, destination.string()));
    }
}

tl::expected<void, IoError> write_all(int to, const char* data, std::size_t size, const fs::path& destination) {
    while (size > 0) {
        const ssize_t n = ::write(to, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return tl::unexpected(IoError::from_errno(errno, destination.string()));
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

tl::expected<void, IoError> copy_by_hand(int from, int to, const fs::path& source, const fs::path& destination) {
    std::array<char, kBufferBytes> buffer{};
    for (;;) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n == 0) return {};
        if (n < 0) {
            if (errno == EINTR) continue;
            return tl::unexpected(IoError::from_errno(errno, source.string()));
        }
        if (auto written = write_all(to, buffer.data(), static_cast<std::size_t>(n), destination); !written)
            return written;
    }
}

}  // namespace

tl::expected<void, IoError> copy_file_contents(const fs::path& source, const fs::path& destination) {
    base::UniqueFd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!from) return tl::unexpected(IoError::from_errno(errno, source.string()));
    struct stat info {};
    if (::fstat(from.get(), &info) != 0) return tl::unexpected(IoError::from_errno(errno, source.string()));
    if (!S_ISREG(info.st_mode)) return tl::unexpected(IoError::from_errno(EINVAL, source.string()));
    const mode_t mode = info.st_mode & 0777;  // permission bits only: no set-id bits on a copy
    base::UniqueFd to(::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode));
    if (!to) return tl::unexpected(IoError::from_errno(errno, destination.string()));
    // An existing file keeps its old bits through the open; match the source's.
    if (::fchmod(to.get(), mode) != 0) return tl::unexpected(IoError::from_errno(errno, destination.string()));

    auto kernel = copy_in_kernel(from.get(), to.get(), destination);
    if (!kernel) return tl::unexpected(kernel.error());
    if (auto rest = copy_by_hand(from.get(), to.get(), source, destination); !rest) return rest;
    if (!to.close()) return tl::unexpected(IoError::from_errno(errno, destination.string()));
    return {};
}

}  // namespace larkspin::fs_util
