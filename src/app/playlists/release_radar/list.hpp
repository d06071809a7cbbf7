#pragma once
// The release radar as the interface shows it: the releases of the last 180
// days, each with the library tracks that already hold it, and the radar's state
// (artists followed, checked and due, the last answer, a running scan, the
// Release Radar playlist). Reads only. Blocking (SQLite): a blocking worker.
#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/playlists/release_radar/records.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::release_radar {

tl::expected<ReleaseRadarStatus, AppError> release_radar_list(const AppState& state);

}  // namespace larkspin::release_radar
