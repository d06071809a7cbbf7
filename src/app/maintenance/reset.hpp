#pragma once
// The application reset after playback has stopped: the safety copy of every
// profile, the program's folders under cache roots moved away from the data
// folder (and then their markers), the databases closed and the whole data folder
// deleted. Nothing is undone when a step fails; the caller restarts the program,
// which then starts as on a first run. Blocking.
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace larkspin {
class AppState;
}

namespace larkspin::maintenance {

// One moved cache root to clean: its marker file and the program's folders in it.
struct ResetCleanup {
    std::filesystem::path marker;
    std::vector<std::filesystem::path> folders;
};

// For each root of profiles::relocated_cache_roots (the data root and roots without the
// marker skipped): its program folders. Reads the profile ids; when that fails,
// the root's four owned names stand in.
std::vector<ResetCleanup> plan_relocated_cleanup(const AppState& state);

// Removes each item's folders; its marker goes only when every folder did.
// Failures are logged and the next one goes on.
void remove_relocated_caches(const std::vector<ResetCleanup>& plan);

// Whether `root` may be deleted whole: refused when it is empty, relative, "/",
// the home folder, or not the program's own data folder (a folder named
// "larkspin" holding "app.db"). The refusal says why.
tl::expected<void, std::string> check_data_root(const std::filesystem::path& root);

// Every step from the switch lock to the deleted data folder. The returned guard
// keeps the profile switch lock: the caller holds it until the restart, so no
// profile operation runs on the half-torn state.
[[nodiscard]] std::unique_lock<std::mutex> reset_application(const AppState& state);

}  // namespace larkspin::maintenance
