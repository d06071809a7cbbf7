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

// At most max_bytes from an open descriptor.
tl::expected<std::vector<std::uint8_t>, CappedReadError> read_open_file(int fd, std::uint64_t max_bytes) {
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

}  // namespace

tl::expected<std::vector<std::uint8_t>, CappedReadError> read_at_most(const std::filesystem::path& path,
                                                                      std::uint64_t max_bytes) {
    const base::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return tl::unexpected(failed(CappedReadError::Stage::Open, errno));
    return read_open_file(file.get(), max_bytes);
}

tl::expected<std::vector<std::uint8_t>, CappedReadError> read_regular_at_most(const std::filesystem::path& path,
                                                                              std::uint64_t max_bytes) {
    auto file = base::open_regular_file(path);
    if (!file) {
        // The path did open: what it named cannot be read as a file.
        const bool opened = file.error() == base::not_a_regular_file();
        return tl::unexpected(
            CappedReadError{opened ? CappedReadError::Stage::Read : CappedReadError::Stage::Open, file.error()});
    }
    return read_open_file(file->get(), max_bytes);
}

}  // namespace larkspin::io
