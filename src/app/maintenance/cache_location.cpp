/*
 * Compares the root in use with the configured one and reports how they differ. The stored
 * settings are read on each call, while the paths and the fallback come from the application
 * state, so a change of settings shows up here although the root in use stays the same.
 */
#include "app/maintenance/cache_location.hpp"


#include "app/state/app_state.hpp"
#include "app/storage/location.hpp"
#include "app/storage/root.hpp"
#include "app/storage/sizes.hpp"
#include "core/base/utf8_lossy.hpp"

namespace larkspin::maintenance {

namespace fs = std::filesystem;

std::string path_text(const fs::path& path) { return base::utf8_lossy(path.native()); }

tl::expected<CacheLocation, AppError> cache_location(const AppState& state) {
    const AppPaths& paths = state.paths();
    auto& pool = state.app_pool();
    const auto configured = storage::root::configured_cache_root(pool);
    auto folders = storage::sizes::cache_breakdown(paths, pool);
    if (!folders) return tl::unexpected(AppError(folders.error()));
    const bool pending = storage::root::read_app_setting(pool, storage::root::kPendingCleanupKey).has_value();

    const auto& fallback = state.cache_root_fallback();
    // The recorded fallback counts only while the setting still names the folder it was recorded
    // for; once another root is configured, it no longer applies.
    const bool unavailable = fallback && configured && storage::location::same_folder(*configured, fallback->configured);
    const bool fell_back = configured && !storage::location::same_folder(*configured, paths.cache_root()) && unavailable;
    const fs::path target = configured ? *configured : paths.data_root();

    CacheLocation report;
    report.active_root = path_text(paths.cache_root());
    report.default_root = path_text(paths.data_root());
    if (configured) report.configured_root = path_text(*configured);
    report.fell_back = fell_back;
    if (fell_back) report.fallback_reason = fallback->reason;
    // With /a in use, /b configured and a clean-up pending, this is true. If /b is the folder the
    // program fell back from, it is false and `fell_back` is true instead.
    report.restart_required = pending && !unavailable && !storage::location::same_folder(target, paths.cache_root());
    report.size_bytes = storage::sizes::total_bytes(*folders);
    return report;
}

}  // namespace larkspin::maintenance
