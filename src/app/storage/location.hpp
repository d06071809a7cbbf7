#pragma once
// Folder questions of a cache-root move. Whether two spellings of a cache root
// name one folder on disk: the chosen root and the data root come from settings
// and from the user's picker, so the same folder may arrive through a link, a
// bind mount or with a trailing "/".
#include <filesystem>

namespace larkspin::storage::location {

// Each path resolved to its canonical form (one that cannot be resolved, such
// as a folder not made yet, is taken as written), then compared.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether the metadata of `path` can be read, links followed: a link whose
// target is gone does not exist, and neither does a path that cannot be read.
bool path_exists(const std::filesystem::path& path);

}  // namespace larkspin::storage::location
