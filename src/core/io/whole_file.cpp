/*
 * Reads a file through its descriptor in pieces until a read returns zero bytes, so the size is
 * never asked for beforehand; the optional form drops the error code that the other returns.
 */
#include "core/io/whole_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/base/unique_fd.hpp"

namespace larkspin::io {

tl::expected<std::vector<std::uint8_t>, std::error_code> read_file_bytes(const std::filesystem::path& path) {
    base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return tl::unexpected(std::error_code(errno, std::generic_category()));
    std::vector<std::uint8_t> bytes;
    std::uint8_t piece[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), piece, sizeof piece);
        // A signal can interrupt a read before it delivers a byte; the same read is then repeated
        // instead of failing the file.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return tl::unexpected(std::error_code(errno, std::generic_category()));
        if (got == 0) return bytes;
        bytes.insert(bytes.end(), piece, piece + got);
    }
}

std::optional<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path) {
    auto bytes = read_file_bytes(path);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

}  // namespace larkspin::io
