#pragma once
// A plug-in's manifest ("manifest.toml") as the host holds it after reading and
// checking it: who the plug-in is, what it may do, the files it ships and the
// options it offers. Translations are already merged into their texts and asset
// digests are lower case.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/plugins/localized_string.hpp"
#include "core/plugins/manifest_error.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::plugins {

// The manifest format this host reads.
inline constexpr std::uint32_t kManifestSchemaVersion = 1;
inline constexpr std::string_view kManifestFileName = "manifest.toml";

// What the plug-in is allowed to reach.
struct PluginPermissions {
    std::vector<std::string> http;  // address patterns it may request
    bool storage_read = false;
    bool storage_state = false;
    bool library_read_artists = false;
    bool operator==(const PluginPermissions&) const = default;
};

// Who the plug-in is: the table `plugin`.
struct PluginMetadata {
    std::string id;
    std::string name;
    std::string version;
    std::string author;
    std::string world;  // the plug-in interface its component implements
    std::optional<LocalizedString> description;
    std::optional<std::string> homepage;
    std::optional<std::string> license;
    std::vector<std::string> provides;
    bool operator==(const PluginMetadata&) const = default;
};

// A file that the plug-in ships in its "assets" folder.
struct AssetDecl {
    std::string filename;
    std::optional<std::string> description;
    std::optional<std::string> sha256;  // 64 lower-case hex digits
    bool operator==(const AssetDecl&) const = default;
};

// One setting that the plug-in lets the user give it.
struct OptionDecl {
    std::string key;
    std::string type;  // "bool", "enum" or "text"
    LocalizedString label;
    std::optional<std::string> default_value;
    std::vector<std::string> choices;
    std::optional<LocalizedString> description;
    bool sensitive = false;
    bool operator==(const OptionDecl&) const = default;
};

struct Manifest {
    std::uint32_t schema_version = kManifestSchemaVersion;
    PluginMetadata plugin;
    PluginPermissions permissions;
    std::vector<AssetDecl> assets;
    std::vector<OptionDecl> options;
    bool operator==(const Manifest&) const = default;

    // Reads the whole file as UTF-8 and parses it; a missing or unreadable file,
    // or text that is not UTF-8, is an Io error. Blocking.
    static tl::expected<Manifest, ManifestError> load(const std::filesystem::path& path);
    // Reads, merges, checks and normalises one manifest text; the first fault is
    // the result. Pure.
    static tl::expected<Manifest, ManifestError> parse(std::string_view text);

    // An empty `provides` offers every capability.
    bool offers_capability(std::string_view capability) const;
};

namespace manifest {

// The six world names, compared whole and byte for byte.
bool is_known_world(std::string_view world);

}  // namespace manifest

// The permission block goes to the interface as the manifest states it.
constexpr auto describe(wire::Tag<PluginPermissions>) {
    return wire::record<PluginPermissions>("PluginPermissions", wire::field("http", &PluginPermissions::http),
                                           wire::field("storageRead", &PluginPermissions::storage_read),
                                           wire::field("storageState", &PluginPermissions::storage_state),
                                           wire::field("libraryReadArtists", &PluginPermissions::library_read_artists));
}

}  // namespace larkspin::plugins
