/*
 * Reads files into memory under a byte limit. The loop on an open descriptor does all the reading;
 * the path versions differ in what they check before it. The "within" functions refuse a file over
 * the limit, while the "at most" ones return its first bytes. Reads continue from the descriptor's
 * current position, so a caller can look at the start of a bounded file and then fetch the rest.
 */
#include "core/io/capped_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/base/regular_file.hpp"

namespace larkspin::io {
namespace {

CappedReadError failed(CappedReadError::Stage stage, int error) {
    return CappedReadError{stage, std::error_code(error, std::generic_category())};
}

CappedReadError too_large(std::optional<std::uint64_t> size) {
    return CappedReadError{CappedReadError::Stage::TooLarge, std::make_error_code(std::errc::file_too_large), size};
}

}  // namespace

std::string describe(const CappedReadError& error) {
    // A folder keeps the system's message because open_regular_file gives it EISDIR; other
    // non-regular files get the fixed text.
    if (error.stage == CappedReadError::Stage::NotRegular && error.code != std::errc::is_a_directory)
        return "not a regular file";
    return error.code.message();
}

tl::expected<std::vector<std::uint8_t>, CappedReadError> read_at_most(const std::filesystem::path& path,
                                                                      std::uint64_t max_bytes) {
    // The kind of file is not checked here, so opening a pipe waits for a writer;
    // read_regular_at_most refuses one instead.
    base::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return tl::unexpected(failed(CappedReadError::Stage::Open, errno));
    return read_at_most(file.get(), max_bytes);
}

tl::expected<base::UniqueFd, CappedReadError> open_regular_file(const std::filesystem::path& path) {
    auto file = base::open_regular_file(path);
    if (file) return std::move(*file);
    // Any other error means the open itself failed, and its code is passed on unchanged.
    if (file.error() != base::not_a_regular_file())
        return tl::unexpected(CappedReadError{CappedReadError::Stage::Open, file.error()});
    // A folder keeps the system's own word for it; a pipe or a device says what it is not.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return tl::unexpected(failed(CappedReadError::Stage::NotRegular, EISDIR));
    return tl::unexpected(CappedReadError{CappedReadError::Stage::NotRegular, file.error()});
}

tl::expected<std::vector<std::uint8_t>, CappedReadError> read_at_most(int fd, std::uint64_t max_bytes) {
    // Sized by the file's length plus one byte, so a regular file takes one read
    // and a short probe for its end; anything else (a pipe, a file still growing)
    // grows a modest chunk at a time, so a small file under a large limit costs
    // little.
    constexpr std::uint64_t kChunk = 64 * 1024;
    std::uint64_t first = kChunk;
    struct stat st {};
    // A length of 0 keeps the chunk size, since some system files report 0 and still have content.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        first = static_cast<std::uint64_t>(st.st_size) + 1;
    std::vector<std::uint8_t> bytes;
    // A limit of 0 skips the loop and gives an empty result. Otherwise a 1000-byte file under a
    // large limit gets a 1001-byte buffer, the first read returns 1000, and the second returns 0
    // and ends the loop.
    while (bytes.size() < max_bytes) {
        const std::size_t old = bytes.size();
        // Once past 128 KiB the buffer grows by half its size, which keeps the number of reads and
        // reallocations low for long input.
        const std::uint64_t step = old == 0 ? first : std::max<std::uint64_t>(kChunk, old / 2);
        bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(max_bytes, old + step)));
        const ssize_t got = ::read(fd, bytes.data() + old, bytes.size() - old);
        if (got < 0) {
            // The buffer was enlarged before the read, so it is cut back to the bytes really
            // received; a retry then starts from the same place.
            bytes.resize(old);
            if (errno == EINTR) continue;
            return tl::unexpected(failed(CappedReadError::Stage::Read, errno));
        }
        bytes.resize(old + static_cast<std::size_t>(got));
        if (got == 0) break;
    }
    return bytes;
}

tl::expected<std::vector<std::uint8_t>, CappedReadError> read_regular_at_most(const std::filesystem::path& path,
                                                                              std::uint64_t max_bytes) {
    auto file = open_regular_file(path);
    if (!file) return tl::unexpected(file.error());
    return read_at_most(file->get(), max_bytes);
}

tl::expected<BoundedFile, CappedReadError> open_regular_within(const std::filesystem::path& path,
                                                               std::uint64_t max_bytes) {
    struct stat st {};
    // A failed stat is not reported here; the open below meets the problem and gives its error.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > max_bytes)
        return tl::unexpected(too_large(static_cast<std::uint64_t>(st.st_size)));
    auto fd = open_regular_file(path);
    if (!fd) return tl::unexpected(fd.error());
    // Measured again on the file opened: the path may name another one by now.
    if (::fstat(fd->get(), &st) != 0) return tl::unexpected(failed(CappedReadError::Stage::Read, errno));
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > max_bytes) return tl::unexpected(too_large(size));
    return BoundedFile{std::move(*fd), size, max_bytes};
}

tl::expected<void, CappedReadError> read_rest_within(const BoundedFile& file, std::vector<std::uint8_t>& bytes) {
    // Also keeps the subtraction below from wrapping.
    if (bytes.size() > file.max_bytes) return tl::unexpected(too_large(std::nullopt));
    // One byte past the limit tells a file that grew since it was measured.
    auto rest = read_at_most(file.fd.get(), file.max_bytes - bytes.size() + 1);
    if (!rest) return tl::unexpected(rest.error());
    if (bytes.size() + rest->size() > file.max_bytes) return tl::unexpected(too_large(std::nullopt));
    // With nothing held yet the buffer is taken over whole, which saves a copy.
    if (bytes.empty()) {
        bytes = std::move(*rest);
    } else {
        bytes.insert(bytes.end(), rest->begin(), rest->end());
    }
    return {};
}

tl::expected<std::vector<std::uint8_t>, CappedReadError> read_regular_within(const std::filesystem::path& path,
                                                                             std::uint64_t max_bytes) {
    auto file = open_regular_within(path, max_bytes);
    if (!file) return tl::unexpected(file.error());
    std::vector<std::uint8_t> bytes;
    if (auto read = read_rest_within(*file, bytes); !read) return tl::unexpected(read.error());
    return bytes;
}

}  // namespace larkspin::io
