#pragma once
// A plug-in's manifest as the host holds it after reading it: who the plug-in is,
// what it may do, the files it ships and the options it offers.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/wire/describe.hpp"

namespace larkspin::plugins {

// What the plug-in is allowed to reach.
struct PluginPermissions {
    std::vector<std::string> http;  // hosts it may call
    bool storage_read = false;
    bool storage_state = false;
    bool library_read_artists = false;
    bool operator==(const PluginPermissions&) const = default;
};

// A file that the plug-in ships beside its component.
struct PluginManifestAsset {
    std::string filename;
    std::optional<std::string> description;
    std::optional<std::string> media_type;  // for the host; the screens do not show it
};

// One setting that the plug-in lets the user change.
struct PluginOption {
    std::string key;
};

struct PluginManifest {
    std::string id;
    std::string name;
    std::string version;
    std::string author;
    std::string world;  // the plug-in interface its component implements
    std::optional<std::string> description;
    // (language tag, description) pairs.
    std::vector<std::pair<std::string, std::string>> translated_descriptions;
    std::optional<std::string> homepage;
    std::optional<std::string> license;
    std::vector<std::string> provides;
    PluginPermissions permissions;
    std::vector<PluginManifestAsset> assets;
    std::vector<PluginOption> options;
};

// The permission block goes to the interface as the manifest states it.
constexpr auto describe(wire::Tag<PluginPermissions>) {
    return wire::record<PluginPermissions>("PluginPermissions", wire::field("http", &PluginPermissions::http),
                                           wire::field("storageRead", &PluginPermissions::storage_read),
                                           wire::field("storageState", &PluginPermissions::storage_state),
                                           wire::field("libraryReadArtists", &PluginPermissions::library_read_artists));
}

}  // namespace larkspin::plugins
