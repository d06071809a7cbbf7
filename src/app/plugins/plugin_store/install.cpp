/*
 * Installs a plug-in in two phases, so that the network part runs without the plug-in's lock.
 * prepare_install_from_registry makes the cheap refusals first, then fetches the registry and the
 * archive, and answers a closure with what the second phase needs. Run under the lock, that
 * closure checks and unpacks the archive and clears the plug-in's failed-load record.
 * install_plugin_from_registry joins both phases.
 */
#include "app/plugins/plugin_store/install.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "app/plugins/plugin_id.hpp"
#include "app/plugins/plugin_store/archive_download.hpp"
#include "app/plugins/plugin_store/install_archive.hpp"
#include "app/plugins/plugin_store/offline_refusal.hpp"
#include "app/plugins/plugin_store/plugin_download.hpp"
#include "app/plugins/plugin_store/plugin_version.hpp"
#include "app/plugins/plugin_store/registry_fetch.hpp"
#include "core/io/plugin_paths.hpp"
#include "core/logging/log.hpp"

namespace larkspin::plugin_store {

namespace {

constexpr std::string_view kInstallLogTarget = "larkspin_lib::commands::plugin_store";

}  // namespace

plugins::Prepared<void> prepare_install_from_registry(plugins::PluginServices& services,
                                                      const plugins::PluginFolders& folders, std::string_view id,
                                                      std::string_view app_version) {
    if (auto valid = plugins::validate_plugin_id(id); !valid) return tl::unexpected(valid.error());
    if (auto offline = refuse_install_offline(); !offline) return tl::unexpected(offline.error());
    if (plugin_paths::is_builtin(id)) {
        return tl::unexpected(AppError::other(fmt::format("{}: ships with Larkspin and can't be installed from the store", id)));
    }
    auto registry = fetch_registry(services.store);
    if (!registry) return tl::unexpected(registry.error());
    // Ids are compared exactly, and the first of any duplicates wins.
    const auto entry = std::find_if(registry->begin(), registry->end(),
                                    [&](const plugins::RegistryEntry& e) { return e.id == id; });
    if (entry == registry->end()) return tl::unexpected(AppError::other("plugin not in registry: " + std::string(id)));
    // The message dereferences min_app_version, so this branch depends on version_at_least
    // answering true when the entry names no minimum.
    if (!version_at_least(app_version, entry->min_app_version)) {
        return tl::unexpected(AppError::other(fmt::format("{} requires Larkspin {} or newer (you have {})", entry->name,
                                                          *entry->min_app_version, app_version)));
    }
    auto sources = plugin_download::candidate_urls(*entry, services.store);
    if (!sources) return tl::unexpected(sources.error());
    auto archive = download_archive(*sources, services.store);
    if (!archive) return tl::unexpected(archive.error());

    // The step may run after this function has returned, so it holds its own copies: id is a view
    // and entry points into the local registry. ArchivePin holds views too, and they point into
    // the captured pinned. services is captured by reference and has to outlive the step.
    return [&services, folders, id = std::string(id), pinned = *entry,
            bytes = std::move(*archive)]() -> tl::expected<void, AppError> {
        auto installed = install_archive(folders, id, bytes, ArchivePin{pinned.blake3, pinned.version, pinned.world});
        if (!installed) return installed;
        // Only a finished install clears the record; after a failed one the earlier load failure
        // still stands.
        services.load_failures.clear(id);
        log::info(kInstallLogTarget, "plugin installed from registry", {{"plugin_id", id}, {"version", pinned.version}});
        return {};
    };
}

tl::expected<void, AppError> install_plugin_from_registry(plugins::PluginServices& services,
                                                          const plugins::PluginFolders& folders, std::string_view id,
                                                          std::string_view app_version) {
    // The argument is evaluated before run_locked is entered, which is what keeps the download
    // outside the lock.
    return plugins::run_locked(services.locks, id, prepare_install_from_registry(services, folders, id, app_version));
}

}  // namespace larkspin::plugin_store
