#pragma once
// Checking a downloaded plug-in archive against its registry entry and putting
// it in place: the component's BLAKE3 pin, the manifest's id, version and world,
// the component's header, then everything unpacked into a staging folder beside
// the plug-ins and moved over the old folder in one rename. Nothing is written
// before the checks pass. Blocking (file I/O); runs under the plug-in's lock.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/archive/zip_reader.hpp"
#include "core/plugins/component_path.hpp"
#include "core/plugins/manifest_error.hpp"

namespace larkspin::plugin_store {

inline constexpr std::uint64_t kMaxArchiveManifestBytes = 262'144;
inline constexpr std::uint64_t kMaxAssetBytes = 67'108'864;

// What the registry pins for the archive.
struct ArchivePin {
    std::string_view blake3;   // of "plugin.wasm"
    std::string_view version;  // the manifest must carry exactly this text
    std::string_view world;
};

tl::expected<void, AppError> install_archive(const plugins::PluginFolders& folders, std::string_view id,
                                             std::span<const std::uint8_t> archive, const ArchivePin& pin);

// Whether `name` is the staging folder of a plug-in's install (".staging-" and
// the plug-in's id), which a killed install leaves in the plug-ins folder.
bool is_staging_folder_name(std::string_view name);

// The bytes of the entry stored under exactly `name`, none when there is none;
// more than `limit` bytes is refused.
tl::expected<std::optional<std::vector<std::uint8_t>>, AppError> read_archive_entry(const archive::ZipReader& zip,
                                                                                    std::string_view name,
                                                                                    std::uint64_t limit);

namespace plugin_archive {

// "plugin zip missing manifest.toml".
AppError missing_manifest();
// "parse manifest: " + the manifest error.
AppError manifest_error(const plugins::ManifestError& error);
// "invalid plugin id: " + the id.
AppError invalid_id(std::string_view id);

}  // namespace plugin_archive

}  // namespace larkspin::plugin_store
