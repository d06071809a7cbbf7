#pragma once
// The plug-in settings (only the updater has any) and the build settings. Data
// only: the updater itself verifies packages against the key and walks the
// endpoints; nothing here fetches or verifies.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::context {

struct UpdaterSettings {
    // Asked in order until one answers with a valid manifest.
    std::vector<std::string> endpoints;
    // Base64 of a minisign public-key file (comment line, key line). A default:
    // the update preferences may name another release key.
    std::string pubkey;
    // A signature must state the version it was signed for.
    bool require_signed_version = true;
    // Installer mode of the Windows build ("passive", "basicUi" or "quiet"); kept
    // as data on this platform.
    std::string windows_install_mode = "passive";
};

UpdaterSettings default_updater_settings();

// The JSON object the framework hands the updater plug-in when it starts.
std::string updater_settings_json(const UpdaterSettings& settings);

// The settings stored under a plug-in's name: JSON text, or nothing for a plug-in
// without an entry (it then uses its own defaults).
std::optional<std::string> plugin_settings(const UpdaterSettings& updater, std::string_view plugin);

struct BuildSettings {
    // Development builds load the interface from this server instead of the table.
    std::string dev_url = "http://localhost:1420";
    // The interface's built files, relative to the source root; the asset-table
    // generator reads them.
    std::string frontend_dist = "ui";
};

struct BundleSettings {
    std::vector<std::string> icons{"icons/32x32.png",      "icons/64x64.png", "icons/128x128.png",
                                   "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};
    // Relative to the source root, as the other build-time paths here: this build
    // has no configuration file for it to be relative to.
    std::string licence_file = "LICENSE";
};

// Accepts "scheme://host[:port][/path]" with an http(s) scheme and a port, if
// any, in 1..65535.
bool is_valid_http_url(std::string_view text);

}  // namespace larkspin::context
