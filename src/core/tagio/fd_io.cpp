/*
 * Loops over pread and pwrite until a whole span is transferred, and builds on that the moves that
 * let a byte range in the middle of a file change its length. replace_range picks the direction:
 * the tail moves away from the start before longer bytes are written, and towards it for shorter
 * ones. Both moves go through a buffer of at most 1 MiB, in the order that reads each byte before
 * it is overwritten.
 */
#include "core/tagio/fd_io.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace larkspin::tagio {

namespace {

constexpr std::size_t kShiftChunk = 1024 * 1024;

// Reads errno, so it has to run directly after the failed call, before anything else can change
// it.
IoError fd_io_error() { return IoError::from(std::error_code(errno, std::generic_category())); }

IoError file_shrank() {
    return IoError::explained(std::make_error_code(std::errc::io_error), "the file shrank while it was rewritten");
}

// Moves the bytes from `from` to the end `by` bytes towards the start, front
// first, and cuts the file after them.
tl::expected<void, IoError> shift_tail_back(int fd, std::uint64_t from, std::uint64_t by) {
    // `by` must not exceed `from`, or the target offset would wrap below zero. replace_range keeps
    // to this, because it shrinks by at most the old length.
    auto length = file_length(fd);
    if (!length) return tl::unexpected(std::move(length.error()));
    std::vector<std::uint8_t> buffer(kShiftChunk);
    // Going front to back, a write at `at - by` touches only bytes already read, even when the two
    // ranges overlap.
    for (std::uint64_t at = from; at < *length;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kShiftChunk, *length - at));
        auto got = read_exact_at(fd, at, std::span(buffer.data(), n));
        if (!got) return tl::unexpected(std::move(got.error()));
        if (!*got) return tl::unexpected(file_shrank());
        if (auto w = write_at(fd, at - by, std::span<const std::uint8_t>(buffer.data(), n)); !w)
            return tl::unexpected(std::move(w.error()));
        at += n;
    }
    // The last `by` bytes are now stale duplicates of moved data; cutting comes last because they
    // are still a source until then.
    if (::ftruncate(fd, static_cast<off_t>(*length - by)) != 0) return tl::unexpected(fd_io_error());
    return {};
}

}  // namespace

tl::expected<std::size_t, IoError> read_at(int fd, std::uint64_t offset, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            // A signal interrupted the call before any byte moved, so the same request is
            // repeated.
            if (errno == EINTR) continue;
            return tl::unexpected(fd_io_error());
        }
        // Zero means the end of the file; the count so far is returned and the caller judges
        // whether it is enough.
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
        // Taking zero progress as success would repeat this request without end, so it becomes an
        // I/O error.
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

tl::expected<void, IoError> shift_tail(int fd, std::uint64_t from, std::uint64_t by) {
    auto length = file_length(fd);
    if (!length) return tl::unexpected(std::move(length.error()));
    std::vector<std::uint8_t> buffer(kShiftChunk);
    std::uint64_t end = *length;
    // A tail of 2.5 MiB moves as its last 1 MiB, the 1 MiB before that, then the first 0.5 MiB.
    // When `from` is at or past the end, nothing moves.
    while (end > from) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kShiftChunk, end - from));
        const std::uint64_t at = end - n;
        auto got = read_exact_at(fd, at, std::span(buffer.data(), n));
        if (!got) return tl::unexpected(std::move(got.error()));
        if (!*got) return tl::unexpected(file_shrank());
        if (auto w = write_at(fd, at + by, std::span<const std::uint8_t>(buffer.data(), n)); !w)
            return tl::unexpected(std::move(w.error()));
        end = at;
    }
    return {};
}

tl::expected<void, IoError> replace_range(int fd, std::uint64_t offset, std::uint64_t old_length,
                                          std::span<const std::uint8_t> bytes) {
    // Replacing 4 bytes at offset 10 by 6 moves the tail from 14 to 16; replacing them by 1 moves
    // it from 14 to 11. Equal lengths need no move.
    const std::uint64_t tail = offset + old_length;
    if (bytes.size() > old_length) {
        if (auto moved = shift_tail(fd, tail, bytes.size() - old_length); !moved) return moved;
    } else if (bytes.size() < old_length) {
        if (auto moved = shift_tail_back(fd, tail, old_length - bytes.size()); !moved) return moved;
    }
    return write_at(fd, offset, bytes);
}

}  // namespace larkspin::tagio
