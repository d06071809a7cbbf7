#pragma once
// The folder view's listings: the library folders with their track counts, and
// one level of the folder tree below a path with counts, sizes and covers.
// Read only. Blocking (statements, thumbnail checks): call on the blocking pool.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/library/folders/folder_records.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::library::folders {

// Library folders of one library (or of all), ordered by path ignoring ASCII
// case; "track_count" counts the available tracks the scanner attached to each.
tl::expected<std::vector<FolderSummary>, AppError> list_folders(const AppState& state,
                                                                std::optional<std::int64_t> library_id);

// The subfolders below `path` that hold available tracks, with the library
// folder that holds `path` (the longest stored one) as root and the way up.
// Subfolders are grouped by their exact name: on a case-sensitive file system
// "Rock" and "rock" are two folders.
tl::expected<FolderPage, AppError> browse_folders(const AppState& state, std::optional<std::int64_t> library_id,
                                                     const std::string& path);

// The entries for the child rows in their order: "path" is `prefix` followed by
// the name, and the thumbnail flags say whether the cover's 64- and 128-pixel
// thumbnails exist in `artwork_dir` (false without a cover). Blocking.
std::vector<FolderEntry> expand_rows(std::vector<FolderEntryRow> rows, const std::filesystem::path& artwork_dir,
                                     const std::string& prefix);

}  // namespace larkspin::library::folders
