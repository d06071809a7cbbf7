/*
 * Declares the row that the store's list shows and the two functions that build such rows, one
 * from entries already in hand and one that fetches them first. Each row joins what the registry
 * says about a plug-in with what holds for this machine and this program: installed or not, which
 * version, update or not, compatible or not. The describe function at the end gives every member
 * its name on the wire.
 */
#pragma once
// The plug-in store's listing: every registry entry with whether it is
// installed, has an update, and can run on this version of the program.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/plugins/plugin_store/store_settings.hpp"
#include "core/plugins/component_path.hpp"
#include "core/plugins/localized_string.hpp"
#include "core/plugins/registry.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::plugin_store {

struct PluginStoreEntry {
    std::string id;
    std::string name;
    plugins::LocalizedString description;
    std::string author;
    std::string repo;
    std::optional<std::string> homepage;
    std::string world;
    std::string version;
    std::vector<std::string> http;
    bool storage_read = false;
    bool storage_state = false;
    bool library_read_artists = false;
    std::vector<std::string> tags;
    bool official = false;
    bool installed = false;
    std::optional<std::string> installed_version;
    // By that rule the order of the versions plays no part: installed 1.2.0 against a listed 1.1.0
    // sets the mark too.
    bool update_available = false;  // installed and the versions' texts differ
    bool compatible = false;
    // Compares every member, and a member added later joins in without a change here.
    bool operator==(const PluginStoreEntry&) const = default;
};

// The registry's entries in its order, marked against the installed plug-ins
// and `app_version`. Blocking.
std::vector<PluginStoreEntry> marketplace_entries(std::vector<plugins::RegistryEntry> entries,
                                                  const plugins::PluginFolders& folders, std::string_view app_version);

// fetch_registry, then marketplace_entries. Blocking.
tl::expected<std::vector<PluginStoreEntry>, AppError> list_plugin_marketplace(const StoreSettings& settings,
                                                                              const plugins::PluginFolders& folders,
                                                                              std::string_view app_version);

// Must stay in the entry's own namespace, where a call with wire::Tag<PluginStoreEntry> finds it
// by argument-dependent lookup.
constexpr auto describe(wire::Tag<PluginStoreEntry>) {
    using T = PluginStoreEntry;
    // The wire names are written out by hand, so renaming a C++ member leaves the wire as it was,
    // while changing a string here changes what the other side has to read. storage_read, for
    // example, goes out as storageRead.
    return wire::record<T>(
        "PluginStoreEntry", wire::field("id", &T::id), wire::field("name", &T::name),
        wire::field("description", &T::description), wire::field("author", &T::author),
        wire::field("repo", &T::repo), wire::field("homepage", &T::homepage), wire::field("world", &T::world),
        wire::field("version", &T::version), wire::field("http", &T::http),
        wire::field("storageRead", &T::storage_read), wire::field("storageState", &T::storage_state),
        wire::field("libraryReadArtists", &T::library_read_artists), wire::field("tags", &T::tags),
        wire::field("official", &T::official), wire::field("installed", &T::installed),
        wire::field("installedVersion", &T::installed_version), wire::field("updateAvailable", &T::update_available),
        wire::field("compatible", &T::compatible));
}

}  // namespace larkspin::plugin_store
