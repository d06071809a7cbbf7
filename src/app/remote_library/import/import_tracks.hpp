#pragma once
// Copies companion-server tracks into a folder of the local library: each one
// is linked to an identical file the library already holds, or downloaded under
// <artist>/<album>/ with a cleaned name and checked against the server's digest;
// one scan of the folder then makes the new files library tracks, and each is
// linked to its server track. Blocking (network, files, the scan): run on the
// blocking pool.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote_library/import/import_records.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::framework {
struct AppHandle;
}
namespace larkspin::remote {
struct RemoteAccess;
}

namespace larkspin::remote_library::import {

// Every library folder of the active profile, ordered by library and path, with
// whether its path is a directory now.
tl::expected<std::vector<ImportFolder>, AppError> list_import_folders(const AppState& state);

// The tracks in the given order into folder `folder_id`. Fails before any track
// with "offline", "no profile is currently active", "import: folder <id> not
// found" or "import: <path> is not reachable"; after the loop with the scan's
// error or a database error of the lookup of the new tracks. Any other failure
// only skips its track as "failed". Progress goes out through `app` as
// "remote:import-progress".
tl::expected<ImportReport, AppError> import_tracks(const framework::AppHandle& app, const AppState& state,
                                                   const remote::RemoteAccess& access,
                                                   std::span<const std::string> track_ids, std::int64_t folder_id);

}  // namespace larkspin::remote_library::import
