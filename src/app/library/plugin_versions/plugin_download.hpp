#pragma once
// Where a plug-in's archive is downloaded from: the registry's own address or the
// release of its repository, then the program's mirror.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::library::plugin_download {

inline constexpr std::string_view kReleaseHost = "https://github.com";
inline constexpr std::string_view kPluginMirror = "https://downloads.larkspin.app/plugins";

// The fields of a plug-in registry entry that the download addresses use.
struct RegistryEntry {
    std::string id;
    std::string repo;  // "owner/name" on the code-hosting service
    std::string version;
    std::optional<std::string> asset;
    std::optional<std::string> download_url;
    std::optional<std::string> min_app_version;
};

// One or two addresses, tried in order. Fails with "plugin <id>: registry
// download_url is not a safe https URL" for a download_url that is not https to a
// host outside this machine and private networks.
tl::expected<std::vector<std::string>, AppError> candidate_urls(const RegistryEntry& entry);

}  // namespace larkspin::library::plugin_download
