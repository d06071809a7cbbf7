#pragma once
// Taking music out of the library without touching a file: one folder with the
// tracks scanned from it, or a whole library with its folders and tracks.
// Playlists keep their other entries; those that lost some are stamped and
// announced.
#include <cstdint>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::db {
class Pool;
}

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::watcher {
class FolderWatcher;
}

namespace larkspin::library {

// Stops the folder's watcher (for good, whatever follows), then deletes its
// tracks and its row in one write transaction; after the commit announces the
// touched playlists and sends "library:rescanned". A folder id without a row
// succeeds the same way. `pool` is the active profile's, leased by the caller.
// The program's exit cuts the removal short: the transaction rolls back and the
// error of the step it was at ("delete tracks in folder 3: interrupted") answers.
tl::expected<void, AppError> remove_folder(std::int64_t folder_id, const framework::AppHandle* app,
                                           watcher::FolderWatcher& watcher, db::Pool& pool);

// Deletes the library; its folders and tracks go with it through the schema.
// Fails with "library {id} not found in active profile" when there is no row.
// Watchers of its folders are left alone and no "library:rescanned" is sent.
// The program's exit rolls it back as it does a folder's removal.
tl::expected<void, AppError> delete_library(const AppState& state, const framework::AppHandle* app,
                                            std::int64_t library_id);

}  // namespace larkspin::library
