/*
 * Planned files are summed per device number, and each sum is then held against that device's free
 * bytes. The comparison waits until all files are counted, since files that fit singly may not fit
 * together.
 */
#include "core/base/free_space.hpp"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <map>

namespace larkspin::base {

namespace {

namespace fs = std::filesystem;

// The nearest folder of `path` (itself or an ancestor) that exists.
fs::path nearest_existing_folder(fs::path path) {
    // With an error code the check does not throw, so a folder that cannot be examined counts as
    // missing and the climb goes on. It ends at the root, which is its own parent, or at an empty
    // path for a relative one.
    std::error_code ec;
    while (!path.empty() && !fs::is_directory(path, ec) && path != path.parent_path()) path = path.parent_path();
    return path.empty() ? fs::path(".") : path;
}

SpaceError errno_error(const fs::path& folder) { return SpaceError{std::error_code(errno, std::system_category()), folder}; }

}  // namespace

tl::expected<std::optional<SpaceShortfall>, SpaceError> find_space_shortfall(std::span<const PlannedWrite> planned) {
    std::map<dev_t, SpaceShortfall> by_device;
    for (const PlannedWrite& write : planned) {
        const fs::path folder = nearest_existing_folder(write.target.parent_path());
        struct stat info {};
        if (::stat(folder.c_str(), &info) != 0) return tl::unexpected(errno_error(folder));
        auto [it, fresh] = by_device.try_emplace(info.st_dev);
        SpaceShortfall& need = it->second;
        if (fresh) {
            struct statvfs space {};
            if (::statvfs(folder.c_str(), &space) != 0) return tl::unexpected(errno_error(folder));
            need.folder = folder;
            // The free count is in units of f_frsize: 1000 units of 4096 make 4,096,000 bytes.
            // Widening first keeps the product in 64 bits.
            need.free = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
        }
        // Saturating: planned sizes are often what outside input declares.
        need.needed = need.needed + write.bytes < need.needed ? UINT64_MAX : need.needed + write.bytes;
    }
    // An exact fit passes. The map is ordered by device number, so that order decides which
    // shortfall is reported.
    for (const auto& [device, need] : by_device) {
        if (need.needed > need.free) return std::optional<SpaceShortfall>(need);
    }
    return std::optional<SpaceShortfall>{};
}

}  // namespace larkspin::base
