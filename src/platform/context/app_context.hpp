#pragma once
// The application context: the compiled-in configuration the framework layer
// consumes at start-up. Built once, on the start-up thread, before any window
// exists; read-only afterwards (apart from the asset scope's run-time additions
// and the main window's start-up page), so any thread may read it without locks.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "platform/context/identity.hpp"
#include "platform/context/permissions.hpp"
#include "platform/context/security.hpp"
#include "platform/context/updater.hpp"
#include "platform/context/window_config.hpp"

namespace larkspin::assets {
class AssetTable;
}

namespace larkspin::context {

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowConfig> windows;  // "main", then "splashscreen"
    SecuritySettings security;
    BuildSettings build;
    BundleSettings bundle;
    UpdaterSettings updater;  // the only plug-in with settings

    const WindowConfig* window(std::string_view label) const;
};

// An RGBA image, 8 bits per channel.
struct Icon {
    std::vector<unsigned char> rgba;
    unsigned width = 0;
    unsigned height = 0;
};

}  // namespace larkspin::context

namespace larkspin::framework {

struct AppContext {
    context::AppConfig config;
    context::PackageInfo package;
    // The program's icon, compiled in; the windows and the tray show it.
    std::optional<context::Icon> default_window_icon;
    context::PermissionAuthority permissions;
    // The compiled-in interface; outlives the context.
    const assets::AssetTable* assets = nullptr;

    // The JSON settings of a plug-in, or nothing when it has none.
    std::optional<std::string> plugin_settings(std::string_view plugin) const;
};

}  // namespace larkspin::framework

namespace larkspin::context {

// Builds the context around `table`; `folders` are the per-user folders behind
// the asset scope's variables. Fails only when a compiled-in value does not
// parse (version, development-server address).
tl::expected<std::shared_ptr<framework::AppContext>, std::string> build_app_context(
    const assets::AssetTable& table, const ScopeFolders& folders = scope_folders_from_env());

// `main`'s page with the start-up flags: "index.html?" + flags joined by "&"
// (unchanged when there are none). Call before the windows are created.
void set_main_page_flags(framework::AppContext& context, const std::vector<std::string>& flags);

}  // namespace larkspin::context
