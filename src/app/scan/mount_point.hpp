#pragma once
// Whether a library folder is the root of a mounted file system. A drive that is
// not mounted leaves its mount point behind as an empty folder, which a scan
// would otherwise take for a folder whose files were all deleted.
#include <filesystem>
#include <string>
#include <string_view>

namespace larkspin::scan::mount_point {

// True when `folder` is where a file system is mounted now: it lies on another
// device than its parent folder, or /proc/self/mountinfo names it as a mount
// point (a bind mount of the same device). False for "/" itself, and when the
// folder cannot be looked at.
bool is_mount_point(const std::filesystem::path& folder);

// Whether a /proc/self/mountinfo text names `folder` as a mount point (the
// fifth field of a line, with the kernel's octal escapes such as \040 undone).
bool mountinfo_names(std::string_view mountinfo, const std::string& folder);

}  // namespace larkspin::scan::mount_point
