#pragma once
// The first activation at start-up: a fresh installation gets its first profile,
// then the profile named by "app.last_profile_id" (or the most recently used one,
// which is then recorded there) becomes active.
#include <cstdint>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/base/paths.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin {
class AppState;
}

namespace larkspin::state {

// Creates the default profile when there is none, then activates the chosen one
// and, when "app.last_profile_id" did not name it, records it there (a failure of
// that write is logged only). Succeeds with an empty slot only when no profile
// row can be found. Blocking.
tl::expected<void, AppError> ensure_active_profile(AppState& state);

// The first-run profile "Default" (colour "emerald", no picture), its folders and
// its migrated database, which is closed again at once. Answers its id. Blocking.
tl::expected<std::int64_t, AppError> create_default_profile(db::Pool& app_pool, const AppPaths& paths);

}  // namespace larkspin::state
