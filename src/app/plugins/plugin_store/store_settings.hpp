#pragma once
// Where the plug-in store looks: the registry's four sources in the order they
// are tried, the code-hosting service whose releases hold the archives, and the
// program's mirror of them. The defaults are the public ones; tests point them
// at a server of their own (reached through http::ScopedTestNetwork).
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::plugin_store {

inline constexpr std::string_view kReleaseHost = "https://github.com";
inline constexpr std::string_view kPluginMirror = "https://downloads.larkspin.app/plugins";

struct StoreSettings {
    std::vector<std::string> registry_sources = {
        "https://larkspin.app/api/plugins/registry",
        "https://downloads.larkspin.app/plugins/registry.json",
        "https://raw.githubusercontent.com/Mossgrove/larkspin-plugins/main/registry.json",
        "https://cdn.jsdelivr.net/gh/Mossgrove/larkspin-plugins@main/registry.json",
    };
    std::string release_host = std::string(kReleaseHost);
    std::string mirror = std::string(kPluginMirror);
};

}  // namespace larkspin::plugin_store
