#pragma once
// The Release Radar rebuild on the active profile: the interface's own ask, and
// the last step of a radar scan. Blocking (waits for folder scans, SQLite and
// picture work): a blocking worker.
#include <cstdint>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::release_radar {

struct RadarRebuild {
    bool rebuilt = false;                     // false: another profile was active
    std::optional<std::int64_t> playlist_id;  // none when no Release Radar remains
};

// Waits for running folder scans, then rebuilds the playlist of the active
// profile (busy writes retried) and sends "playlist:changed" with the id, or
// null when no Release Radar remains. With `only_profile`, a different active
// profile is left alone. `app` may be null: then nothing is sent.
tl::expected<RadarRebuild, AppError> refresh_profile_playlist(const AppState& state, const framework::AppHandle* app,
                                                              const std::string& description,
                                                              std::optional<std::int64_t> only_profile);

// refresh_profile_playlist for whichever profile is active: the playlist's id.
tl::expected<std::optional<std::int64_t>, AppError> refresh_active_playlist(const AppState& state,
                                                                            framework::AppHandle* app,
                                                                            const std::string& description);

}  // namespace larkspin::release_radar
