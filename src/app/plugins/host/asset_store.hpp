#pragma once
// The files a plug-in ships in its "assets" folder, read-only and only those its
// manifest declares. A name is resolved with every link followed and must stay
// inside the folder, so neither "..", an absolute name nor a link leads out; a
// declared SHA-256 is checked on every read. Blocking (file I/O).
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/plugins/host/host_error.hpp"
#include "core/plugins/manifest.hpp"

namespace larkspin::plugins::host {

inline constexpr std::string_view kAssetFolderName = "assets";

struct AssetStore {
    std::filesystem::path folder;  // the installation folder's "assets"
    std::map<std::string, std::optional<std::string>, std::less<>> declared;  // file name -> lower-case SHA-256
};

// None when the manifest declares no asset; a later entry of one name wins.
std::optional<AssetStore> asset_store(const std::filesystem::path& install_dir, const std::vector<AssetDecl>& assets);

tl::expected<std::vector<std::uint8_t>, AssetError> read_asset(const AssetStore& store, std::string_view name);

}  // namespace larkspin::plugins::host
