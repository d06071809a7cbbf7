/*
 * Opens a file for reading and writing with a bounded number of retries, and hands the descriptor
 * to an object that closes it. The overload with replaceable calls holds the retry loop; the other
 * one supplies the system's open and the clock's sleep. file_stamp works on the path alone and
 * needs no open descriptor.
 */
#include "core/tagio/open_for_rewrite.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/base/clock.hpp"

namespace larkspin::tagio {

RewriteFile::~RewriteFile() {
    if (fd_ >= 0) ::close(fd_);
}

RewriteFile& RewriteFile::operator=(RewriteFile&& other) noexcept {
    if (this != &other) {
        // The descriptor held so far is closed first, or it would leak; the self-assignment test
        // keeps this from closing the one being moved.
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool is_held_elsewhere(int err) { return err == EBUSY || err == ETXTBSY || err == EAGAIN; }

tl::expected<RewriteFile, IoError> open_for_rewrite(const std::filesystem::path& path,
                                                    const std::function<int(const std::filesystem::path&)>& open_fn,
                                                    const std::function<void(std::chrono::milliseconds)>& sleep_fn) {
    int result = 0;
    for (int attempt = 1; attempt <= kRewriteOpenAttempts; ++attempt) {
        result = open_fn(path);
        if (result >= 0) return RewriteFile(result);
        // Leaving before the sleep on the last attempt means at most five waits, 600 ms in all.
        if (!is_held_elsewhere(-result) || attempt == kRewriteOpenAttempts) break;
        sleep_fn(kRewriteRetryDelay);
    }
    return tl::unexpected(IoError::from(std::error_code(-result, std::generic_category())));
}

tl::expected<RewriteFile, IoError> open_for_rewrite(const std::filesystem::path& path) {
    auto open_fn = [](const std::filesystem::path& p) {
        int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
        // Failure travels as a negative errno, the form in which the retry loop tells it from a
        // descriptor.
        return fd >= 0 ? fd : -errno;
    };
    auto sleep_fn = [](std::chrono::milliseconds d) { clock::sleep_for(d); };
    return open_for_rewrite(path, open_fn, sleep_fn);
}

tl::expected<std::string, IoError> file_stamp(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return tl::unexpected(IoError::from(std::error_code(errno, std::generic_category())));
    // Seconds are widened before the multiplication so that it cannot overflow. A 3-byte file
    // modified 2 s and 5 ns after the epoch gives "3:2000000005".
    __int128 ns = static_cast<__int128>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    // Fits in 64 bits for every date the file system can hold.
    return std::to_string(static_cast<std::uint64_t>(st.st_size)) + ":" + std::to_string(static_cast<std::int64_t>(ns));
}

}  // namespace larkspin::tagio
