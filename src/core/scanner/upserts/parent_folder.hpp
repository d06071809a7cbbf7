#pragma once
// Whether two files lie in the same folder, on the stored path text alone: the
// folder-based compilation matching compares parent folders the way path
// relations compare paths (Windows-form paths without regard to case).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::scanner::upserts {

// The normalised components of the folder holding `file_path`; none when the
// path has no parent folder (a bare file name, or nothing at all).
std::optional<std::vector<std::string>> parent_folder(std::string_view file_path);

// Both paths have a parent folder and the two are the same place.
bool same_parent_dir(std::string_view a, std::string_view b);

}  // namespace larkspin::scanner::upserts
