#pragma once
// Moving a file or folder to the desktop's trash, from where the user can restore
// it. Follows the freedesktop.org Trash specification: the home trash
// ($XDG_DATA_HOME/Trash, by default ~/.local/share/Trash) for items on the same
// file system, otherwise the trash at the top of the item's mount
// ($topdir/.Trash/$uid when an administrator made it, else $topdir/.Trash-$uid).
// Each item goes to Trash/files with its restore record in Trash/info.
#include <filesystem>
#include <string>

#include <tl/expected.hpp>

namespace larkspin::trash {

// Blocks until the item is moved. A relative path is taken against the current
// folder. Every failure is one text naming the operation, the kind of failure and
// its details; nothing is logged or retried here. An empty path and the root
// folder are refused before anything is touched.
tl::expected<void, std::string> move_to_recycle_bin(const std::filesystem::path& path);

}  // namespace larkspin::trash
