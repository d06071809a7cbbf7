/*
 * Decides whether a folder is where a file system is mounted. The folder's device number is
 * compared with its parent's first, and the kernel's mount table is read only when the two are
 * equal. A false answer also covers a folder that could not be resolved or examined, and a table
 * that could not be opened.
 */
#include "app/scan/mount_point.hpp"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <system_error>

namespace larkspin::scan::mount_point {
namespace {

constexpr const char* kMountInfoFile = "/proc/self/mountinfo";
constexpr std::size_t kMountPointField = 4;  // counted from 0

// Undoes the kernel's \ooo escapes (space, tab, newline, backslash).
std::string mount_unescape(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto digit = [&](std::size_t at) { return field[at] >= '0' && field[at] <= '7'; };
        // Needs three octal digits after the backslash, else it is copied as it stands; \040 gives
        // 0*64 + 4*8 + 0 = 32, a space.
        const bool octal = field[i] == '\\' && i + 3 < field.size() && digit(i + 1) && digit(i + 2) && digit(i + 3);
        if (octal) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::string_view mount_field(std::string_view line, std::size_t wanted) {
    std::size_t at = 0;
    for (std::size_t field = 0;; ++field) {
        while (at < line.size() && line[at] == ' ') ++at;
        const std::size_t end = std::min(line.find(' ', at), line.size());
        if (field == wanted) return line.substr(at, end - at);
        if (end >= line.size()) return {};
        at = end;
    }
}

}  // namespace

bool mountinfo_names(std::string_view mountinfo, const std::string& folder) {
    while (!mountinfo.empty()) {
        const std::size_t end = std::min(mountinfo.find('\n'), mountinfo.size());
        const std::string_view line = mountinfo.substr(0, end);
        // The last line may lack a newline, and removing more than is left would be undefined.
        mountinfo.remove_prefix(std::min(end + 1, mountinfo.size()));
        const std::string_view field = mount_field(line, kMountPointField);
        if (!field.empty() && mount_unescape(field) == folder) return true;
    }
    return false;
}

bool is_mount_point(const std::filesystem::path& folder) {
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::canonical(folder, ec);
    // The root has no parent to compare with, so it gives false.
    if (ec || !canonical.has_relative_path()) return false;
    struct stat own {};
    struct stat parent {};
    if (::stat(canonical.c_str(), &own) != 0 || ::stat(canonical.parent_path().c_str(), &parent) != 0) return false;
    // A bind mount within one file system keeps the device number, so equal numbers settle nothing
    // and the table decides.
    if (own.st_dev != parent.st_dev) return true;
    std::ifstream file(kMountInfoFile);
    if (!file) return false;
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return mountinfo_names(text, canonical.string());
}

}  // namespace larkspin::scan::mount_point
