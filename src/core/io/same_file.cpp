/*
 * Compares device and inode together, because inode numbers are unique only within one file
 * system.
 */
#include "core/io/same_file.hpp"

#include <sys/stat.h>

namespace larkspin::io {

std::optional<bool> same_file_identity(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat sa {};
    struct stat sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return std::nullopt;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    // The condition asks whether there is an answer, not what it is, so a definite false never
    // reaches the text comparison.
    if (const auto identity = same_file_identity(a, b)) return *identity;
    return a.native() == b.native();
}

}  // namespace larkspin::io
