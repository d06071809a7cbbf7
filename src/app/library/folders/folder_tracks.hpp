#pragma once
// The tracks of one folder of the folder view, found by their stored paths.
// Read only. Blocking (statements, thumbnail checks): call on the blocking pool.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/library/tracks/library_track_row.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::library::folders {

// The local tracks directly in `path` (every depth below it with `recursive`),
// as rows of the unified track list, sorted like it. Server rows never appear.
tl::expected<LibraryTrackPage, AppError> list_folder_tracks(const AppState& state,
                                                            std::optional<std::int64_t> library_id,
                                                            const std::string& path, bool recursive,
                                                            const std::optional<std::string>& order_by,
                                                            const std::optional<std::string>& direction);

// The ids of the available tracks at every depth below `path`, ordered by file
// path ignoring ASCII case.
tl::expected<std::vector<std::int64_t>, AppError> folder_track_ids(const AppState& state,
                                                                   std::optional<std::int64_t> library_id,
                                                                   const std::string& path);

}  // namespace larkspin::library::folders
