/*
 * Serves a file descriptor as a byte source that keeps its own position. Reading advances that
 * position, seeking only recomputes it, and the descriptor's own offset is left alone, so a
 * borrowed descriptor's owner does not see it move.
 */
#include "core/media/file_source.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/base/read_stop.hpp"

namespace larkspin::media {

// Errno values not listed, such as EISDIR, become Other and are told apart only by their text.
Error io_error_from_errno(int err) {
    IoKind kind = IoKind::Other;
    if (err == EINTR) kind = IoKind::Interrupted;
    else if (err == ENOENT) kind = IoKind::NotFound;
    else if (err == EINVAL) kind = IoKind::InvalidInput;
    else if (err == ECONNABORTED) kind = IoKind::ConnectionAborted;
    return Error::io(kind, std::strerror(err));
}

Result<std::unique_ptr<FileSource>> FileSource::open(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return tl::unexpected(io_error_from_errno(errno));
    struct stat st {};
    // Opening a directory read-only succeeds, so it has to be caught here instead of at the first
    // read. If fstat itself fails, the file is still accepted.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return tl::unexpected(io_error_from_errno(EISDIR));
    }
    return std::unique_ptr<FileSource>(new FileSource(fd, true));
}

std::unique_ptr<FileSource> FileSource::borrow(int fd) { return std::unique_ptr<FileSource>(new FileSource(fd, false)); }

FileSource::~FileSource() {
    if (owned_) ::close(fd_);
}

// Reads at the source's own position with pread, so neither reading nor asking
// for the position costs a seek of the descriptor: tag readers ask for the
// position before every small read.
Result<std::size_t> FileSource::read(std::span<std::uint8_t> buffer) {
    // The stop request is looked at once per call, before reading; a pread already under way is
    // not cut short.
    if (base::read_stop_requested()) return tl::unexpected(Error::io(IoKind::Other, base::kReadStoppedText));
    ssize_t got = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(position_));
    if (got < 0) return tl::unexpected(io_error_from_errno(errno));
    position_ += static_cast<std::uint64_t>(got);
    return static_cast<std::size_t>(got);
}

Result<std::uint64_t> FileSource::seek(Whence whence, std::int64_t offset) {
    std::int64_t base = 0;
    if (whence == Whence::Current) {
        base = static_cast<std::int64_t>(position_);
    } else if (whence == Whence::End) {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return tl::unexpected(io_error_from_errno(errno));
        base = static_cast<std::int64_t>(st.st_size);
    }
    auto target = seek_target(base, offset);
    // A refused target leaves the position where it was.
    if (target) position_ = *target;
    return target;
}

// Asks the system on each call, so a file that is still growing reports its current size.
std::optional<std::uint64_t> FileSource::byte_length() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace larkspin::media
