#include "app/plugins/installed.hpp"

#include <algorithm>

#include "app/plugins/discovery.hpp"
#include "app/plugins/enabled.hpp"
#include "app/plugins/plugin_id.hpp"
#include "core/plugins/component_failure.hpp"
#include "core/unicode/case_map.hpp"

namespace larkspin::plugins {

namespace {

// The recorded load failure wins over what the component's first bytes say.
std::optional<PluginFailure> failure_of(PluginServices& services, const PluginFolders& folders, std::string_view id) {
    if (auto recorded = services.load_failures.get(id)) return recorded;
    return manage::probe_wasm(folders, id);
}

tl::expected<InstalledPlugin, AppError> info_of(PluginServices& services, db::Pool& app_pool, const PluginFolders& folders,
                                           std::string id, Manifest manifest) {
    auto enabled = manage::plugin_enabled(app_pool, id);
    if (!enabled) return tl::unexpected(enabled.error());
    return manage::plugin_info(std::move(manifest), *enabled, failure_of(services, folders, id));
}

}  // namespace

tl::expected<std::vector<InstalledPlugin>, AppError> list_installed_plugins(PluginServices& services, db::Pool& app_pool,
                                                                       const PluginFolders& folders) {
    auto found = manage::discover_installed(folders, true);
    if (!found) return tl::unexpected(found.error());
    std::vector<std::pair<std::string, InstalledPlugin>> keyed;
    keyed.reserve(found->size());
    for (manage::FoundPlugin& plugin : *found) {
        auto info = info_of(services, app_pool, folders, plugin.id, std::move(plugin.manifest));
        if (!info) return tl::unexpected(info.error());
        keyed.emplace_back(unicode::to_lower(info->name), std::move(*info));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<InstalledPlugin> out;
    out.reserve(keyed.size());
    for (auto& [name, info] : keyed) out.push_back(std::move(info));
    return out;
}

tl::expected<std::optional<InstalledPlugin>, AppError> get_plugin_info(PluginServices& services, db::Pool& app_pool,
                                                                  const PluginFolders& folders, std::string_view id) {
    auto manifest = manage::installed_manifest(folders, id);
    if (!manifest) return std::optional<InstalledPlugin>{};
    auto info = info_of(services, app_pool, folders, std::string(id), std::move(*manifest));
    if (!info) return tl::unexpected(info.error());
    return std::optional<InstalledPlugin>(std::move(*info));
}

Prepared<void> prepare_set_plugin_enabled(db::Pool& app_pool, const PluginFolders& folders, std::string_view id,
                                          bool enabled) {
    if (auto valid = validate_plugin_id(id); !valid) return tl::unexpected(valid.error());
    return [&app_pool, folders, id = std::string(id), enabled]() -> tl::expected<void, AppError> {
        if (!manage::installed_manifest(folders, id)) {
            return tl::unexpected(AppError::other("plugin not installed (or manifest id mismatch): " + id));
        }
        return manage::store_plugin_enabled(app_pool, id, enabled);
    };
}

tl::expected<void, AppError> set_plugin_enabled(PluginServices& services, db::Pool& app_pool,
                                                const PluginFolders& folders, std::string_view id, bool enabled) {
    return run_locked(services.locks, id, prepare_set_plugin_enabled(app_pool, folders, id, enabled));
}

}  // namespace larkspin::plugins
