#pragma once
// The incremental walk of the companion server's catalogue into the profile's
// mirror tables: libraries, their change feeds, artists, albums with the tracks
// of those whose count changed or that were never walked, then the library
// sweep and the purge. One walk per process; cancelled cooperatively; each page
// and each album commits on its own, after its answer was read, so no
// transaction spans a request and everything committed stays on any failure.
//
// Blocking (server and database): run it on the blocking pool.
#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote_library/mirror/mirror_state.hpp"
#include "app/remote_library/mirror/view_records.hpp"

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::remote_library::mirror {

// The walk of the active profile's catalogue, with progress events and a task
// entry through `app`. Another walk running answers `already_running` at once.
tl::expected<CatalogueMirrorReport, AppError> walk(const framework::AppHandle& app);

// walk under `hold`, taken when the walk was asked for (not held: another walk
// was running then).
tl::expected<CatalogueMirrorReport, AppError> walk(const framework::AppHandle& app, MirrorHold hold);

}  // namespace larkspin::remote_library::mirror
