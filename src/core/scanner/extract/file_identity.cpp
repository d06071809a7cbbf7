/*
 * Turns one stat call into the size and time pair that rescans compare, so a change in rounding
 * here would make unchanged files look modified.
 */
#include "core/scanner/extract/file_identity.hpp"

#include <cerrno>
#include <system_error>

namespace larkspin::scanner::extract {

std::int64_t stored_modified_ms(const struct timespec& mtime) noexcept {
    if (mtime.tv_sec < 0) return 0;
    // The division drops the part below a millisecond: 12 s and 345,678,901 ns give 12345.
    return static_cast<std::int64_t>(mtime.tv_sec) * 1000 + mtime.tv_nsec / 1'000'000;
}

tl::expected<FileIdentity, std::string> read_file_identity(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return tl::unexpected("metadata: " + std::system_category().message(errno));
    FileIdentity identity;
    identity.size = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
    identity.modified_ms = stored_modified_ms(info.st_mtim);
    return identity;
}

}  // namespace larkspin::scanner::extract
