#pragma once
// Folders nested below a path longer than the system opens (PATH_MAX): no call
// that takes a whole path reaches their bottom, so they are made one level at a
// time through the descriptor of the level above. A TempDir removes them as it
// removes any tree (std::filesystem::remove_all descends through descriptors),
// and so does the run's leftovers check.
#include <cstddef>
#include <filesystem>
#include <vector>

namespace larkspin::test {

// Makes `depth` folders under `root`, each inside the last and each named with
// `name_length` bytes, and copies `file` into the deepest under its own name.
// Answers the folders' paths, the shallowest first (the deep ones name folders
// that exist, but that no path call can open); empty when a step failed.
std::vector<std::filesystem::path> make_deep_folders(const std::filesystem::path& root, std::size_t depth,
                                                     std::size_t name_length, const std::filesystem::path& file);

// Whether the system opens `path`: shorter than PATH_MAX with its ending NUL.
bool opens_by_path(const std::filesystem::path& path);

}  // namespace larkspin::test
