#pragma once
// The enabled switch of a plug-in, checked as the first thing an interactive
// call into it (a source plug-in's entries, tracks and stream address, an
// extension's render and event) does under the plug-in's operation lock, so an
// install, removal, switch or option change of that plug-in never overlaps the
// call. Blocking (SQLite).
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::plugins::source {

// The enabled switch alone, for a caller that already holds the lock (its step
// queued for the lock's turn): "plugin disabled: " + the id, or the read failure.
tl::expected<void, AppError> refuse_disabled(db::Pool& app_pool, std::string_view plugin_id);

}  // namespace larkspin::plugins::source
