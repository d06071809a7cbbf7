#pragma once
// The program's folder layout: where the application database, the profile
// folders, the caches and the plug-ins live. Every subsystem that reads or writes
// a file of the program asks AppPaths for the path instead of composing it.
//
// Two roots: the data root holds "app.db", "avatars", "profiles" and the plug-ins;
// the cache root (at first the data root, movable by the user) holds the
// artwork/motion/canvas caches and the per-profile cache folders. Paths compare
// exactly, byte for byte.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin {

// The plug-in folders: installed plug-ins, their data, and the plug-ins shipped
// with the installation (when the installation has any).
struct PluginPaths {
    std::filesystem::path plugins;
    std::filesystem::path plugin_data;
    std::optional<std::filesystem::path> builtin;

    // The same folders with `folder` as the built-in plug-ins folder (none: no
    // built-in folder, so the built-in id is looked up among the user's).
    PluginPaths with_builtin(std::optional<std::filesystem::path> folder) const {
        PluginPaths out = *this;
        out.builtin = std::move(folder);
        return out;
    }
};

// Where the cover writers of generated playlists and of the release radar put
// their images. Nothing here is created on disk.
struct ArtworkTarget {
    std::filesystem::path metadata_artwork_dir;
    std::filesystem::path app_db_path;
    std::filesystem::path profile_artwork_dir;
};

// A plain value, built once at start-up and copied where needed; no member
// touches the file system except the two ensure_* operations.
class AppPaths {
public:
    // The layout for `data_root` with the cache root equal to the data root.
    // Creates nothing.
    static AppPaths create(std::filesystem::path data_root,
                           std::optional<std::filesystem::path> bundled_plugins_dir = std::nullopt);

    // The same layout with the cache root moved: the three shared caches move under
    // the new root; "app.db", "avatars", "profiles" and the plug-ins stay.
    AppPaths with_cache_root(std::filesystem::path cache_root) const;

    const std::filesystem::path& data_root() const { return data_root_; }
    const std::filesystem::path& cache_root() const { return cache_root_; }
    const std::filesystem::path& app_db_path() const { return app_db_; }
    const std::filesystem::path& avatars_dir() const { return avatars_; }
    const std::filesystem::path& metadata_artwork_dir() const { return metadata_artwork_; }
    const std::filesystem::path& motion_cache_dir() const { return motion_cache_; }
    const std::filesystem::path& canvas_cache_dir() const { return canvas_cache_; }
    const std::filesystem::path& profiles_dir() const { return profiles_; }
    const std::optional<std::filesystem::path>& bundled_plugins_dir() const { return bundled_plugins_; }

    // Per-profile folders under the data root ("profiles"/<id>/...). The id is
    // written in decimal, a negative one with its "-".
    std::filesystem::path profile_dir(std::int64_t profile_id) const;
    std::filesystem::path profile_db_path(std::int64_t profile_id) const;      // .../data.db
    std::filesystem::path profile_avatar_path(std::int64_t profile_id) const;  // .../avatar.png
    std::filesystem::path profile_canvas_dir(std::int64_t profile_id) const;   // .../canvas
    std::filesystem::path profile_motion_dir(std::int64_t profile_id) const;   // .../motion
    std::filesystem::path remote_downloads_dir(std::int64_t profile_id) const; // .../remote-downloads

    // Per-profile cache folders under the cache root ("profiles"/<id>/...).
    std::filesystem::path profile_cache_dir(std::int64_t profile_id) const;
    std::filesystem::path profile_artwork_dir(std::int64_t profile_id) const;   // .../artwork
    std::filesystem::path remote_stream_dir(std::int64_t profile_id) const;     // .../remote-stream
    std::filesystem::path remote_artwork_dir(std::int64_t profile_id) const;    // .../remote-artwork
    std::filesystem::path podcast_downloads_dir(std::int64_t profile_id) const; // .../podcast-downloads

    // "plugins" and "plugin-data" under the data root, plus the bundled folder.
    PluginPaths plugin_paths() const;

    ArtworkTarget profile_artwork_target(std::int64_t profile_id) const;

    // Creates, with missing parents and in this order: data root, cache root,
    // avatars, metadata artwork, motion cache, canvas cache, profiles, plugins.
    // Stops at the first failure (AppError::Io naming the path); folders created
    // before it stay. Blocking file-system work.
    tl::expected<void, AppError> ensure_base_dirs() const;

    // Creates, in this order: profile folder, profile cache folder, its artwork
    // folder, the profile's motion and canvas folders, the remote-artwork folder.
    // First failure returned; nothing after it is attempted.
    tl::expected<void, AppError> ensure_profile_dirs(std::int64_t profile_id) const;

private:
    AppPaths() = default;

    std::filesystem::path data_root_;
    std::filesystem::path cache_root_;
    std::filesystem::path app_db_;
    std::filesystem::path avatars_;
    std::filesystem::path metadata_artwork_;
    std::filesystem::path motion_cache_;
    std::filesystem::path canvas_cache_;
    std::filesystem::path profiles_;
    std::optional<std::filesystem::path> bundled_plugins_;
};

namespace paths {

// The compiled-in application identifier, the folder name under the user's data
// folders.
inline constexpr std::string_view kAppIdentifier = "app.larkspin";

// An XDG base folder: `variable` when it holds an absolute path, else $HOME (when
// absolute) joined with `home_fallback` (".config", ".local/share"); none when
// neither gives one.
std::optional<std::filesystem::path> xdg_dir(const char* variable, std::string_view home_fallback);

// The data root computed without the framework: the user's data folder
// ($XDG_DATA_HOME, else $HOME/.local/share; only absolute values count) joined with
// `identifier` and "larkspin". AppError::MissingAppDataDir when neither variable
// gives an absolute folder. Creates nothing.
tl::expected<std::filesystem::path, AppError> startup_data_root(std::string_view identifier);

// The user's local (non-roaming) data folder: $XDG_STATE_HOME, else
// $HOME/.local/state; none when neither gives an absolute folder. Logs live here.
std::optional<std::filesystem::path> local_data_dir();

// The layout as the running application uses it. `bundled_plugins` is how the
// installation's "plugins" resource resolved: a path, or the resolver's error text.
// A path that is missing or not a folder, or an unresolvable resource, is logged
// as a warning and the layout is built without it.
tl::expected<AppPaths, AppError> resolve(std::string_view identifier,
                                         const tl::expected<std::filesystem::path, std::string>& bundled_plugins);

}  // namespace paths

}  // namespace larkspin
