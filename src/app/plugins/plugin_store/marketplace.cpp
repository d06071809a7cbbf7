/*
 * Joins the registry's entries with what is installed to give the store's list.
 * list_plugin_marketplace fetches the entries and hands them over; marketplace_entries adds the
 * installed version and the update and compatibility flags to each one. Registry order is kept,
 * and an entry that needs a newer app is listed with compatible unset rather than dropped.
 */
#include "app/plugins/plugin_store/marketplace.hpp"

#include "app/plugins/discovery.hpp"
#include "app/plugins/plugin_store/plugin_version.hpp"
#include "app/plugins/plugin_store/registry_fetch.hpp"

namespace larkspin::plugin_store {

std::vector<PluginStoreEntry> marketplace_entries(std::vector<plugins::RegistryEntry> entries,
                                                  const plugins::PluginFolders& folders, std::string_view app_version) {
    std::vector<PluginStoreEntry> out;
    out.reserve(entries.size());
    for (plugins::RegistryEntry& e : entries) {
        PluginStoreEntry m;
        // The look-ups and comparisons come before the moves further down, which take the text out
        // of e.id and e.version.
        m.installed_version = installed_version(folders, e.id);
        m.installed = m.installed_version.has_value();
        // A difference in either direction counts, not only a newer version: with 1.3.0 installed
        // and 1.2.0 in the registry this is true.
        m.update_available = m.installed && *m.installed_version != e.version;
        m.compatible = version_at_least(app_version, e.min_app_version);
        m.description = *plugins::LocalizedString::merge_i18n(std::move(e.description), e.description_i18n);
        m.id = std::move(e.id);
        m.name = std::move(e.name);
        m.author = std::move(e.author);
        m.repo = std::move(e.repo);
        m.homepage = std::move(e.homepage);
        m.world = std::move(e.world);
        m.version = std::move(e.version);
        m.http = std::move(e.permissions.http);
        m.storage_read = e.permissions.storage_read;
        m.storage_state = e.permissions.storage_state;
        m.library_read_artists = e.permissions.library_read_artists;
        m.tags = std::move(e.tags);
        m.official = e.official;
        out.push_back(std::move(m));
    }
    return out;
}

tl::expected<std::vector<PluginStoreEntry>, AppError> list_plugin_marketplace(const StoreSettings& settings,
                                                                              const plugins::PluginFolders& folders,
                                                                              std::string_view app_version) {
    auto entries = fetch_registry(settings);
    // Without the registry there is no list at all, not even of the plug-ins already installed.
    if (!entries) return tl::unexpected(entries.error());
    return marketplace_entries(std::move(*entries), folders, app_version);
}

}  // namespace larkspin::plugin_store
