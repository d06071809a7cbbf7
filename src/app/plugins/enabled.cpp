/*
 * Keeps an on/off row for each plug-in and filters the discovered plug-ins by it. Reading, writing
 * and filtering all get the row's key from enabled_setting_key, so they meet on the same row.
 */
#include "app/plugins/enabled.hpp"

#include "app/plugins/discovery.hpp"
#include "app/preferences/app_settings.hpp"
#include "core/base/clock.hpp"
#include "core/db/setting_upsert.hpp"

namespace larkspin::plugins {

std::string enabled_setting_key(std::string_view id) { return "plugin." + std::string(id) + ".enabled"; }

namespace manage {

tl::expected<bool, AppError> plugin_enabled(db::Pool& app_pool, std::string_view id) {
    auto stored = preferences::read_app_setting(app_pool, enabled_setting_key(id));
    if (!stored) return tl::unexpected(stored.error());
    // The first dereference gives the optional row, the second its text. A plug-in that was never
    // switched has no row and counts as on.
    return !*stored || preferences::stored_switch_is_on(**stored);
}

tl::expected<void, AppError> store_plugin_enabled(db::Pool& app_pool, std::string_view id, bool enabled) {
    // A row of another type under the key is taken over as a switch, its type too.
    auto done = db::upsert_app_setting(app_pool, enabled_setting_key(id), enabled ? "true" : "false",
                                       db::SettingType::Bool, clock::now_ms(), db::ExistingType::Replace);
    if (!done) return tl::unexpected(AppError(done.error()));
    return {};
}

}  // namespace manage

tl::expected<std::vector<std::string>, AppError> enabled_plugins(db::Pool& app_pool, const PluginFolders& folders,
                                                                 std::string_view world,
                                                                 std::optional<std::string_view> capability) {
    // Passing false keeps this question from logging the shadowing warning each time it is asked.
    auto found = manage::discover_installed(folders, false);
    if (!found) return tl::unexpected(found.error());
    std::vector<std::string> ids;
    for (const manage::FoundPlugin& plugin : *found) {
        // The manifest tests come first, so the database is read only for plug-ins that fit.
        if (plugin.manifest.plugin.world != world) continue;
        if (capability && !plugin.manifest.offers_capability(*capability)) continue;
        auto on = manage::plugin_enabled(app_pool, plugin.id);
        // One failed read fails the whole answer; a shortened list would look as if the plug-in
        // were switched off.
        if (!on) return tl::unexpected(on.error());
        if (*on) ids.push_back(plugin.id);
    }
    return ids;
}

}  // namespace larkspin::plugins
