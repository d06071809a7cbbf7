#pragma once
// The folders of a library: adding one (recorded only: neither scanned nor
// watched), listing them, watching them and counting their plays.
#include <cstdint>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/repository/libraries.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::watcher {
class FolderWatcher;
}

namespace larkspin::db {
class Pool;
}

namespace larkspin::library {

// The new folder's id. Checks, in order: a blank path, a network location, a
// missing library, an overlap with any library folder of the profile. The path is
// stored exactly as given; nothing looks at the disk.
tl::expected<std::int64_t, AppError> add_folder_to_library(const AppState& state, std::int64_t library_id,
                                                           const std::string& path);

// Records a folder on a network source (its "lsnet://" location): refused when
// it overlaps any library folder of the profile; a library id without a row
// fails on the folder's foreign key. `pool` is the active profile's, leased by
// the caller.
tl::expected<std::int64_t, AppError> add_network_folder(db::Pool& pool, std::int64_t library_id,
                                                        const std::string& uri);

// The library's folders in ascending id; empty for a library without a row.
tl::expected<std::vector<LibraryFolder>, AppError> list_library_folders(const AppState& state, std::int64_t library_id);

// Arms or stops the folder's watcher, then stores the flag that the profile's
// next opening re-arms from. Enabling needs the folder's row and a local path.
tl::expected<void, AppError> set_folder_watched(const AppState& state, watcher::FolderWatcher& watcher,
                                                std::int64_t folder_id, bool enable);

// Recorded plays of the folder's tracks (plays of deleted tracks are gone from it).
tl::expected<std::int64_t, AppError> count_folder_play_events(const AppState& state, std::int64_t folder_id);

}  // namespace larkspin::library
