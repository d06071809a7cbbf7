/*
 * A single lstat test decides what counts as a hit, and existing_file_in adds a timestamp update
 * on top.
 */
#include "core/io/existing_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

namespace larkspin::fs_util {

std::optional<std::filesystem::path> present_file_in(const std::filesystem::path& folder, std::string_view name) {
    std::filesystem::path path = folder / name;
    struct stat st{};
    // lstat does not follow a final link, so a link fails S_ISREG whatever it points to.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 1) return std::nullopt;
    return path;
}

std::optional<std::filesystem::path> existing_file_in(const std::filesystem::path& folder, std::string_view name) {
    auto path = present_file_in(folder, name);
    if (!path) return std::nullopt;
    // UTIME_OMIT keeps the modification time as it was.
    const struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
    ::utimensat(AT_FDCWD, path->c_str(), times, AT_SYMLINK_NOFOLLOW);
    return path;
}

}  // namespace larkspin::fs_util
