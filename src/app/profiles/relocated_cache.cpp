/*
 * Starts from the cache root in use and adds each stored setting that names a different path.
 */
#include "app/profiles/relocated_cache.hpp"

#include <algorithm>

#include "app/storage/root.hpp"
#include "app/state/app_state.hpp"
#include "core/text/path_relate.hpp"

namespace larkspin::profiles {

std::vector<std::filesystem::path> relocated_cache_roots(const AppState& state) {
    std::vector<std::filesystem::path> roots{state.paths().cache_root()};
    for (const auto key : {storage::root::kCacheRootKey, storage::root::kPendingCleanupKey}) {
        auto value = storage::root::read_app_setting(state.app_pool(), key);
        if (!value) continue;
        std::filesystem::path root(*value);
        // Compared as paths: "/x/cache/" is the root "/x/cache" already listed.
        const auto same = [&](const std::filesystem::path& listed) {
            return paths::relate(listed.native(), root.native()) == paths::kSamePath;
        };
        // Checked against the whole list, so a pending root equal to either earlier one is
        // dropped. `same` refers to `root`, so the move may come only after the search.
        if (std::none_of(roots.begin(), roots.end(), same)) roots.push_back(std::move(root));
    }
    return roots;
}

}  // namespace larkspin::profiles
