#include "core/io/capped_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace larkspin::io {
namespace {

CappedReadError failed(CappedReadError::Stage stage, int error) {
    return CappedReadError{stage, std::error_code(error, std::generic_category())};
}

}  // namespace

std::string describe(const CappedReadError& error) {
    if (error.stage == CappedReadError::Stage::NotRegular && error.code != std::errc::is_a_directory)
        return "not a regular file";
    return error.code.message();
}

tl::expected<std::vector<std::uint8_t>, CappedReadError> read_at_most(const std::filesystem::path& path,
                                                                      std::uint64_t max_bytes) {
    base::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return tl::unexpected(failed(CappedReadError::Stage::Open, errno));
    return read_at_most(file.get(), max_bytes);
}

tl::expected<base::UniqueFd, CappedReadError> open_regular_file(const std::filesystem::path& path) {
    base::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file) return tl::unexpected(failed(CappedReadError::Stage::Open, errno));
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return tl::unexpected(failed(CappedReadError::Stage::Open, errno));
    if (!S_ISREG(st.st_mode))
        return tl::unexpected(failed(CappedReadError::Stage::NotRegular, S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags >= 0) ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
    return file;
}

tl::expected<std::vector<std::uint8_t>, CappedReadError> read_at_most(int fd, std::uint64_t max_bytes) {
    // Sized by the file's length plus one byte, so a regular file takes one read
    // and a short probe for its end; anything else (a pipe, a file still growing)
    // grows a modest chunk at a time, so a small file under a large limit costs
    // little.
    constexpr std::uint64_t kChunk = 64 * 1024;
    std::uint64_t first = kChunk;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        first = static_cast<std::uint64_t>(st.st_size) + 1;
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < max_bytes) {
        const std::size_t old = bytes.size();
        const std::uint64_t step = old == 0 ? first : std::max<std::uint64_t>(kChunk, old / 2);
        bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(max_bytes, old + step)));
        const ssize_t got = ::read(fd, bytes.data() + old, bytes.size() - old);
        if (got < 0) {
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

}  // namespace larkspin::io
