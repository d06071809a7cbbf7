#pragma once
// Removing what a cache move left behind at the old cache root. Only the
// program's own cache folders are removed, and only under a folder that is the
// data root or carries the cache marker; anything else there stays.
#include <filesystem>
#include <string>
#include <vector>

#include "app/base/paths.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::storage::cleanup {

// One folder a move left behind, with the name the log shows for it
// ("metadata_artwork", "profiles/3/artwork").
struct LeftBehind {
    std::string name;
    std::filesystem::path folder;
    // How many folders above it belong to the layout, not to the root's owner
    // ("profiles/3" and "profiles" for a profile's cache folder).
    int layout_parents = 0;
};

// True for the data root and for a folder holding the marker file; any other
// folder is refused with a warning naming it.
bool owns_cache_folder(const std::filesystem::path& folder, const AppPaths& paths);

// The folders of `old_root` that the program created: the three shared caches,
// then for each profile id (in the given order) its four cache folders.
std::vector<LeftBehind> left_behind_list(const AppPaths& old_root, const std::vector<std::int64_t>& profile_ids);

// Removes each listed folder that exists, with its content; a missing one is
// skipped quietly. Then each of its layout parents that the removal left empty
// goes too, so that the old root holds no empty "profiles" that a later move
// back would take for someone else's. True when no removal failed. Blocking.
bool remove_moved_caches(const std::vector<LeftBehind>& entries);

// Finishes a cache move recorded in "storage.cache_root_pending_cleanup": removes
// the moved-from root's cache folders and forgets the record once all are gone.
// Never fails; what it cannot do is logged and retried at the next start. Blocking.
void finish_pending_cleanup(db::Pool& app_pool, const AppPaths& paths);

}  // namespace larkspin::storage::cleanup
