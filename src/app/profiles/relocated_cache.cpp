#include "app/profiles/relocated_cache.hpp"

#include <algorithm>

#include "app/storage/root.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::relocated {

std::vector<std::filesystem::path> cache_roots(const AppState& state) {
    std::vector<std::filesystem::path> roots{state.paths().cache_root()};
    for (const auto key : {storage::root::kCacheRootKey, storage::root::kPendingCleanupKey}) {
        auto value = storage::root::read_app_setting(state.app_pool(), key);
        if (!value) continue;
        std::filesystem::path root(*value);
        if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(std::move(root));
    }
    return roots;
}

}  // namespace larkspin::relocated
