/*
 * Tries three system calls in turn, moving on only when errno suggests the current one is
 * unsupported; other errors, EEXIST among them, are returned at once.
 */
#include "core/io/no_replace_rename.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace larkspin::io {
namespace {

tl::unexpected<std::error_code> rename_failure(int error) {
    return tl::unexpected(std::error_code(error, std::generic_category()));
}

}  // namespace

tl::expected<void, std::error_code> rename_no_replace(const std::filesystem::path& from,
                                                      const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return rename_failure(errno);
    // link also fails with EEXIST when the name is taken, so nothing is overwritten here; both
    // names exist until the unlink.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return {};
    }
    if (errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP) return rename_failure(errno);
    if (::rename(from.c_str(), to.c_str()) == 0) return {};
    return rename_failure(errno);
}

}  // namespace larkspin::io
