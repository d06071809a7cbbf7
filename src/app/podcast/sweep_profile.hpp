#pragma once
// The clean-up of the active profile's download folder after an interrupted
// run: half-written files and files no row names go, rows whose file has gone
// are forgotten; the running download's files are never touched. Run at start-up
// and after every profile switch.
#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::podcast {
class DownloadQueue;
}

namespace larkspin::podcast::downloads {

// One clean-up of the active profile (none active: nothing). `queue` protects
// the running download's files; none when no download service exists. Blocking.
tl::expected<void, AppError> sweep(AppState& state, const DownloadQueue* queue);

// On the blocking pool: waits while library folder scans run, then sweeps; a
// failure is logged as a warning. Never fails.
void start_sweep(const framework::AppHandle& app);

}  // namespace larkspin::podcast::downloads
