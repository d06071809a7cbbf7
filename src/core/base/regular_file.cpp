#include "core/base/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace larkspin::base {

namespace {

class RegularFileCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "larkspin.regular_file"; }
    std::string message(int) const override { return "not a regular file"; }
};

std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

std::error_code not_a_regular_file() {
    static const RegularFileCategory category;
    return {1, category};
}

bool is_regular_file_itself(const std::filesystem::path& path) noexcept {
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec));
}

tl::expected<UniqueFd, std::error_code> open_regular_file(const std::filesystem::path& path) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return tl::unexpected(last_error());
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return tl::unexpected(last_error());
    if (!S_ISREG(st.st_mode)) return tl::unexpected(not_a_regular_file());
    // Reads of a regular file ignore the flag; dropped so that nothing relies on it.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return tl::unexpected(last_error());
    return fd;
}

}  // namespace larkspin::base
