#pragma once
// Building the application state at start-up, in its fixed order: the data root,
// "app.db", the cache root in effect, the base folders, a pending cache cleanup,
// the offline and Musixmatch switches, the shared objects and worker threads, and
// finally the active profile.
#include <memory>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/base/paths.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::state {

// `paths` is the layout as resolved, cache root at the data root. Every error is
// fatal to start-up; whatever was built is dropped with it. Blocking.
tl::expected<std::shared_ptr<AppState>, AppError> app_state_init(const AppPaths& paths);

}  // namespace larkspin::state
