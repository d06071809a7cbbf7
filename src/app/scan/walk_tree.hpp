#pragma once
// A depth-first, pre-order walk over a folder tree that never follows a link
// below its root and reports every error with the path it concerns, then goes
// on. The library walk needs both, and std::filesystem's iterators either stop
// at the first error or hide the path that failed.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace larkspin::scan::walk {

enum class EntryKind : std::uint8_t {
    Folder,   // a folder, never a link to one
    Link,     // a symbolic link, whatever it points to
    File,     // a regular file
    Special,  // a pipe, socket or device: nothing a library holds
};

struct TreeEntry {
    std::filesystem::path path;
    std::size_t depth = 0;  // 0 for the root
    EntryKind kind = EntryKind::File;
};

struct TreeError {
    std::filesystem::path path;  // the root, or the entry that could not be read
    std::size_t depth = 0;
    std::string text;  // the system's own words ("Permission denied")
    int code = 0;      // the system's error number (ENAMETOOLONG, EACCES)
};

using TreeItem = std::variant<TreeEntry, TreeError>;

enum class TreeStep : std::uint8_t {
    Continue,
    SkipFolder,  // do not enter the folder just yielded
    Stop,        // end the walk now
};

// Yields the root first (resolved when it is a link), then every entry below it
// in the order the file system lists them, each folder before its contents.
// A folder is entered after it was yielded, unless the visitor answered
// SkipFolder or Stop. The sub-folders of a folder that holds many are listed
// ahead on the scan's workers, each with its own sub-folders (a skipped one may
// be listed all the same); each worker holds at most one folder open at a time,
// so deep trees cannot run out of file descriptors. Blocking.
void walk_tree(const std::filesystem::path& root, const std::function<TreeStep(const TreeItem&)>& visit);

}  // namespace larkspin::scan::walk
