#pragma once
// A recursive listing of one dropped folder, in the order the file system gives
// (unsorted), parents before their contents. Symbolic links below the folder are
// reported as links and never followed, so nothing outside the folder is listed;
// the folder itself may be reached through a link. An entry that cannot be read
// is reported as an error and the listing goes on. Blocking.
#include <filesystem>
#include <functional>
#include <string>

namespace larkspin::drop_import {

enum class WalkEntryKind { Directory, SymbolicLink, RegularFile, Other, Error };

struct WalkEntry {
    WalkEntryKind kind = WalkEntryKind::Other;
    std::filesystem::path path;      // the folder joined with `relative`
    std::filesystem::path relative;  // empty for the folder itself
    std::string error;               // for Error entries: what failed
};

enum class WalkStep { Continue, Stop };

// Calls `visit` for the folder itself and then every entry below it, until it
// answers Stop.
void walk_tree(const std::filesystem::path& folder, const std::function<WalkStep(const WalkEntry&)>& visit);

}  // namespace larkspin::drop_import
