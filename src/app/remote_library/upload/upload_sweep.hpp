#pragma once
// The upload sweep: the chosen local tracks one after another to one server
// library, as a cancellable "upload" task, surviving the failure of single
// tracks; and the server libraries that can take uploads. Blocking: run on the
// blocking pool.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote_library/upload/upload_records.hpp"
#include "app/remote_library/upload/upload_switches.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::framework {
struct AppHandle;
}
namespace larkspin::remote {
struct RemoteAccess;
}

namespace larkspin::remote_library::upload {

// Fails with the coded Offline error, "an upload sweep is already running",
// "no profile is currently active", or the profile check's error when the
// active profile changed under it; any other failure skips its track "failed".
tl::expected<UploadReport, AppError> upload_tracks(const framework::AppHandle* app, const AppState& state,
                                                   const remote::RemoteAccess& access, std::string_view library_id,
                                                   std::span<const std::int64_t> track_ids);

// upload_tracks under `run`, the switch taken when the sweep was asked for
// (none: another survey or sweep held it then).
tl::expected<UploadReport, AppError> upload_tracks(const framework::AppHandle* app, const AppState& state,
                                                   const remote::RemoteAccess& access, std::string_view library_id,
                                                   std::span<const std::int64_t> track_ids,
                                                   std::optional<SweepRun> run);

// The mirrored server libraries, by name.
tl::expected<std::vector<UploadLibrary>, AppError> upload_libraries(const AppState& state);

inline constexpr std::string_view kSweepAlreadyRunning = "an upload sweep is already running";

}  // namespace larkspin::remote_library::upload
