#include "core/media/file_source.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace larkspin::media {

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
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return tl::unexpected(io_error_from_errno(EISDIR));
    }
    return std::unique_ptr<FileSource>(new FileSource(fd));
}

FileSource::~FileSource() { ::close(fd_); }

Result<std::size_t> FileSource::read(std::span<std::uint8_t> buffer) {
    ssize_t got = ::read(fd_, buffer.data(), buffer.size());
    if (got < 0) return tl::unexpected(io_error_from_errno(errno));
    return static_cast<std::size_t>(got);
}

Result<std::uint64_t> FileSource::seek(Whence whence, std::int64_t offset) {
    int how = whence == Whence::Start ? SEEK_SET : whence == Whence::Current ? SEEK_CUR : SEEK_END;
    off_t at = ::lseek(fd_, static_cast<off_t>(offset), how);
    if (at < 0) {
        if (errno == EINVAL) return tl::unexpected(Error::io(IoKind::InvalidInput, "seek before the start of the file"));
        return tl::unexpected(io_error_from_errno(errno));
    }
    return static_cast<std::uint64_t>(at);
}

std::optional<std::uint64_t> FileSource::byte_length() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace larkspin::media
