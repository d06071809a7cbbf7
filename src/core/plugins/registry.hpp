#pragma once
// The plug-in registry: the one JSON document that lists the published plug-ins
// with their versions, worlds, permissions, the BLAKE3 pin of each component and
// where its archive is downloaded from. Keys the records do not list are
// ignored; a key given twice, a missing required key or a wrong type refuses
// the whole document. Each record also reads from an array of its values in
// declaration order, which may end after its last required value.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/plugins/localized_string.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::plugins {

// The registry layout this build reads.
inline constexpr std::uint32_t kRegistrySchemaVersion = 1;

struct RegistryPermissions {
    std::vector<std::string> http;
    bool storage_read = false;
    bool storage_state = false;
    bool library_read_artists = false;
    bool operator==(const RegistryPermissions&) const = default;
};

struct RegistryEntry {
    std::string id;
    std::string name;
    LocalizedString description;
    std::optional<LanguageTexts> description_i18n;
    std::string author;
    std::string repo;  // "owner/name" on the code-hosting service
    std::optional<std::string> homepage;
    std::string world;
    std::string version;
    std::string blake3;  // of the archive's "plugin.wasm", 64 lower-case hex digits
    std::optional<std::string> asset;
    std::optional<std::string> download_url;
    RegistryPermissions permissions;
    std::vector<std::string> tags;
    bool official = false;
    std::optional<std::string> min_app_version;
    bool operator==(const RegistryEntry&) const = default;
};

struct Registry {
    std::uint32_t schema_version = 0;
    std::vector<RegistryEntry> plugins;
    bool operator==(const Registry&) const = default;

    // The whole body of the document; the reader's message on refusal. Pure.
    static tl::expected<Registry, std::string> from_json(std::span<const std::uint8_t> body);
};

constexpr auto describe(wire::Tag<RegistryPermissions>) {
    using T = RegistryPermissions;
    return wire::record<T>("RegistryPermissions", wire::field("http", &T::http).default_init(),
                           wire::field("storage_read", &T::storage_read).default_init(),
                           wire::field("storage_state", &T::storage_state).default_init(),
                           wire::field("library_read_artists", &T::library_read_artists).default_init());
}

constexpr auto describe(wire::Tag<RegistryEntry>) {
    using T = RegistryEntry;
    return wire::record<T>(
        "RegistryEntry", wire::field("id", &T::id), wire::field("name", &T::name),
        wire::field("description", &T::description), wire::field("description_i18n", &T::description_i18n).default_init(),
        wire::field("author", &T::author), wire::field("repo", &T::repo), wire::field("homepage", &T::homepage).default_init(),
        wire::field("world", &T::world), wire::field("version", &T::version), wire::field("blake3", &T::blake3),
        wire::field("asset", &T::asset).default_init(), wire::field("download_url", &T::download_url).default_init(),
        wire::field("permissions", &T::permissions), wire::field("tags", &T::tags).default_init(),
        wire::field("official", &T::official).default_init(), wire::field("min_app_version", &T::min_app_version).default_init());
}

constexpr auto describe(wire::Tag<Registry>) {
    return wire::record<Registry>("Registry", wire::field("schema_version", &Registry::schema_version),
                                  wire::field("plugins", &Registry::plugins).default_init());
}

}  // namespace larkspin::plugins
