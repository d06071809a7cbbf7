// A local folder that lists no audio file while the library holds tracks of it
// is either emptied or a drive that is not mounted: its mount point stays
// behind as an empty folder. The scan remembers, under "scan.root_was_mount.<id>",
// that the folder is a mount point while its files are there (2), and turns that
// into "its drive is not mounted" (1) once the folder is an ordinary empty
// folder. Then nothing is marked unavailable, and moved-file detection leaves the
// folder's rows alone, until the drive is back. A folder on a share that lists
// empty keeps its tracks too, and the scan ends with an error.
#include <string>

#include "app/scan/folder_scan.hpp"
#include "app/scan/mount_point.hpp"
#include "app/state/unreachable_folders.hpp"
#include "core/logging/log.hpp"

namespace larkspin::scan::folder {
namespace {

constexpr std::int64_t kRootNotMounted = 1;
constexpr std::int64_t kRootIsMountPoint = 2;
constexpr std::string_view kMountReason = "it is empty, and its files were on a drive that is not mounted";
constexpr std::string_view kMountWriteFailed = "could not record the folder's mount point";
constexpr std::string_view kShareEmpty = "network share: the folder is empty, and the library has tracks from it";

std::string mount_key(std::int64_t folder_id) { return "scan.root_was_mount." + std::to_string(folder_id); }

void mount_record(const FolderScan& scan, std::int64_t value) {
    if (auto written = progress::write_counter(scan.pool, mount_key(scan.folder_id), value); !written)
        log::warn(kFolderLogTarget, kMountWriteFailed, {{"err", written.error().message}, {"folder_id", scan.folder_id}});
}

}  // namespace

tl::expected<void, AppError> check_mount_point(FolderScan& scan) {
    // A share has no mount point. One that lists nothing while the library holds
    // its tracks is far more often a share the server emptied for a moment (or
    // a permission gone) than music the user deleted: nothing is marked gone.
    if (scan.network) {
        if (scan.listed.empty() && !scan.known.empty()) return tl::unexpected(AppError::other(std::string(kShareEmpty)));
        return {};
    }
    const std::string key = mount_key(scan.folder_id);
    if (!scan.listed.empty()) {
        const std::int64_t wanted = mount_point::is_mount_point(scan.folder_path) ? kRootIsMountPoint : 0;
        if (progress::read_counter(scan.pool, key, scan.folder_id) != wanted) mount_record(scan, wanted);
        return {};
    }
    if (scan.known.empty()) return {};
    const std::int64_t stored = progress::read_counter(scan.pool, key, scan.folder_id);
    const bool unmounted =
        stored == kRootNotMounted || (stored == kRootIsMountPoint && !mount_point::is_mount_point(scan.folder_path));
    if (!unmounted) return {};
    if (stored != kRootNotMounted) mount_record(scan, kRootNotMounted);
    return tl::unexpected(
        scan_folder::report_unreachable(scan.app, scan.folder_id, scan.folder_path, std::string(kMountReason)));
}

}  // namespace larkspin::scan::folder
