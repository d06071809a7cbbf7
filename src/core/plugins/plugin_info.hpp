#pragma once
// One installed plug-in as the plug-in screens list and show it.
#include <optional>
#include <string>
#include <vector>

#include "core/plugins/failure.hpp"
#include "core/plugins/manifest.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::plugins {

// An asset of the manifest, reduced to what the screens show.
struct PluginAssetInfo {
    std::string filename;
    std::optional<std::string> description;
    bool operator==(const PluginAssetInfo&) const = default;
};

struct InstalledPlugin {
    std::string id;
    std::string name;
    std::string version;
    std::string author;
    std::string world;
    std::optional<LocalizedString> description;
    std::optional<std::string> homepage;
    std::optional<std::string> license;
    std::vector<std::string> provides;
    PluginPermissions permissions;
    std::vector<PluginAssetInfo> assets;
    bool enabled = false;
    bool bundled = false;  // the plug-in that comes with the program
    bool has_options = false;
    std::optional<PluginFailure> failure;  // why it cannot be loaded, when it cannot
    bool operator==(const InstalledPlugin&) const = default;
};

namespace manage {

// The record of the plug-in described by `manifest`, which it takes over (what the
// record does not carry, such as the option declarations and asset digests, is released
// with it). Pure.
InstalledPlugin plugin_info(Manifest manifest, bool enabled, const std::optional<PluginFailure>& failure);

}  // namespace manage

constexpr auto describe(wire::Tag<PluginAssetInfo>) {
    return wire::record<PluginAssetInfo>("PluginAssetInfo", wire::field("filename", &PluginAssetInfo::filename),
                                         wire::field("description", &PluginAssetInfo::description));
}

constexpr auto describe(wire::Tag<InstalledPlugin>) {
    return wire::record<InstalledPlugin>(
        "InstalledPlugin", wire::field("id", &InstalledPlugin::id), wire::field("name", &InstalledPlugin::name),
        wire::field("version", &InstalledPlugin::version), wire::field("author", &InstalledPlugin::author),
        wire::field("world", &InstalledPlugin::world), wire::field("description", &InstalledPlugin::description),
        wire::field("homepage", &InstalledPlugin::homepage), wire::field("license", &InstalledPlugin::license),
        wire::field("provides", &InstalledPlugin::provides), wire::field("permissions", &InstalledPlugin::permissions),
        wire::field("assets", &InstalledPlugin::assets), wire::field("enabled", &InstalledPlugin::enabled),
        wire::field("bundled", &InstalledPlugin::bundled), wire::field("hasOptions", &InstalledPlugin::has_options),
        wire::field("failure", &InstalledPlugin::failure));
}

}  // namespace larkspin::plugins
