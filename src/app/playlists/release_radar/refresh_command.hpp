#pragma once
// The interface's own ask for a Release Radar rebuild on the active profile.
// Blocking (waits for folder scans, SQLite and picture work): a blocking worker.
#include <cstdint>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::framework {
class AppHandle;
}

namespace larkspin::release_radar {

// Waits for running folder scans, rebuilds the playlist (busy writes retried) and
// sends "playlist:changed" with the id, or null when no Release Radar remains.
// `app` may be null: then nothing is sent.
tl::expected<std::optional<std::int64_t>, AppError> refresh_active_playlist(const AppState& state,
                                                                            framework::AppHandle* app,
                                                                            const std::string& description);

}  // namespace larkspin::release_radar
