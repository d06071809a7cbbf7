#pragma once
// Which paths count as network files for the read-ahead: paths whose text says
// so (UNC paths, desktop share mounts) and paths on a file system that is a
// network mount.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::playback::read_ahead {

// Asks whether the file system holding a path is a network mount.
using RemoteDriveTest = std::function<bool(const std::string& path)>;

// What the text of a path says by itself.
enum class PathText : std::uint8_t {
    Network,     // a UNC path (also verbatim "\\?\UNC\"), or a gvfs / "smb-share" mount path
    DriveTest,   // nothing in the text: ask the file system
    Local,       // a verbatim or device path that names no remote share
};

PathText classify_path_text(std::string_view path);

// The text rule, then the file-system test for paths the text leaves open.
bool is_network_path(const std::string& path, const RemoteDriveTest& is_remote_drive);

// Whether a file-system type (statfs f_type) and the mount's type name from
// /proc/self/mountinfo (for FUSE mounts, e.g. "fuse.sshfs") are a network mount:
// CIFS, SMB, SMB2, NFS, and FUSE or Coda mounts of sshfs, rclone, davfs,
// smbnetfs or gvfs.
bool is_remote_file_system(std::uint32_t f_type, std::string_view mount_type);

// The file-system type name of the mount that holds `path` (an absolute,
// link-free path) according to the text of /proc/self/mountinfo: the longest
// mount point that is a prefix of the path.
std::optional<std::string> mount_type_for(std::string_view path, std::string_view mountinfo);

// The test on this machine: statfs of the path, and for FUSE mounts the mount's
// type name. A path that cannot be examined counts as local.
bool is_remote_drive(const std::string& path);

}  // namespace larkspin::playback::read_ahead
