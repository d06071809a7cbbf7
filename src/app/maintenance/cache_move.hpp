#pragma once
// Moving the caches to another folder, or back to the data root. This run copies
// every cache folder into the chosen root and stages the move in the two root
// settings; the next start adopts the new root and cleans the old one. Choosing
// the root in use while a move is staged cancels it. Blocking: the copy runs on
// the calling thread (a blocking worker), under the profile switch lock.
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/base/paths.hpp"
#include "app/maintenance/cache_location.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::maintenance {

// Called once a move is staged, with the layout under the new root, so that the
// web view may already load files from there.
using ScopeWidener = std::function<void(const AppPaths&)>;

// `root`: the chosen folder; none or blank asks for the data root. Answers the
// report (for a cancelled copy: of the unchanged state) or the reason the move
// was refused or failed; a failed or cancelled copy is rolled back.
tl::expected<CacheLocation, AppError> set_cache_location(const framework::AppHandle& app, const AppState& state,
                                                         const std::optional<std::string>& root,
                                                         const ScopeWidener& widen_scope);

// The profile switch lock, which a running move holds for its whole duration:
// the restart that finishes a move takes it first, so it waits for the copy.
[[nodiscard]] std::unique_lock<std::mutex> wait_for_cache_move(const AppState& state);

}  // namespace larkspin::maintenance
