#pragma once
// The cache roots that may hold a profile's cache folders: the one in use, the
// configured one and one a cache move left behind.
#include <filesystem>
#include <vector>

namespace larkspin {
class AppState;
}

namespace larkspin::profiles {

// In this order, each once: the cache root in use, then "storage.cache_root" and
// "storage.cache_root_pending_cleanup" when set to a non-blank value (used as
// stored). A failed read counts as no value. Never fails. Blocking.
std::vector<std::filesystem::path> relocated_cache_roots(const AppState& state);

}  // namespace larkspin::profiles
