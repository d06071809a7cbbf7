/*
 * Works out where the application keeps its files and creates the directories it needs. At
 * startup, resolve finds the data root from the XDG variables or HOME, checks the bundled plugins
 * directory and builds an AppPaths from both. Lasting data hangs below the data root and caches
 * below a cache root, which is the data root until with_cache_root names another. Building the
 * paths touches no disk; directories appear only through the two ensure methods.
 */
#include "app/base/paths.hpp"

#include <cstdlib>
#include <string>
#include <system_error>

#include "core/logging/log.hpp"
#include "core/base/error.hpp"

namespace larkspin {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPathsLogTarget = "larkspin_lib::paths";

std::string id_text(std::int64_t id) { return std::to_string(id); }

tl::expected<void, AppError> create_dir_all(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    // A path taken by something other than a directory must fail even when create_directories
    // reports no error. The last !ec keeps an error of the is_directory check itself from being
    // overwritten by not_a_directory.
    if (!ec && !fs::is_directory(dir, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) return tl::unexpected(AppError(IoError::from(ec, dir.string())));
    return {};
}

// Stops at the first failure and returns it; directories made before it stay.
tl::expected<void, AppError> create_in_order(std::initializer_list<fs::path> dirs) {
    for (const auto& dir : dirs) {
        if (auto made = create_dir_all(dir); !made) return made;
    }
    return {};
}

// An environment variable's value when it is an absolute path.
std::optional<fs::path> absolute_env(const char* name) {
    const char* value = std::getenv(name);
    // Set but empty counts as unset.
    if (value == nullptr || *value == '\0') return std::nullopt;
    fs::path p(value);
    // A relative path would depend on the working directory, so it is ignored and the caller's
    // fallback applies.
    if (!p.is_absolute()) return std::nullopt;
    return p;
}

}  // namespace

AppPaths AppPaths::create(fs::path data_root, std::optional<fs::path> bundled_plugins_dir) {
    AppPaths p;
    p.app_db_ = data_root / "app.db";
    p.avatars_ = data_root / "avatars";
    p.profiles_ = data_root / "profiles";
    p.bundled_plugins_ = std::move(bundled_plugins_dir);
    // Moved last, because the paths above are derived from it.
    p.data_root_ = std::move(data_root);
    return p.with_cache_root(p.data_root_);
}

// Returns a changed copy and leaves this object as it is. All cache paths stored as fields must be
// set again here, or they would still point below the old root.
AppPaths AppPaths::with_cache_root(fs::path cache_root) const {
    AppPaths p = *this;
    p.metadata_artwork_ = cache_root / "metadata_artwork";
    p.motion_cache_ = cache_root / "motion_cache";
    p.canvas_cache_ = cache_root / "canvas_cache";
    p.cache_root_ = std::move(cache_root);
    return p;
}

// Profile 7 lives in <data root>/profiles/7, with its database at profiles/7/data.db.
fs::path AppPaths::profile_dir(std::int64_t id) const { return profiles_ / id_text(id); }
fs::path AppPaths::profile_db_path(std::int64_t id) const { return profile_dir(id) / "data.db"; }
fs::path AppPaths::profile_avatar_path(std::int64_t id) const { return profile_dir(id) / "avatar.png"; }
fs::path AppPaths::profile_canvas_dir(std::int64_t id) const { return profile_dir(id) / "canvas"; }
fs::path AppPaths::profile_motion_dir(std::int64_t id) const { return profile_dir(id) / "motion"; }
fs::path AppPaths::remote_downloads_dir(std::int64_t id) const { return profile_dir(id) / "remote-downloads"; }

// The same layout below the cache root. While both roots are equal this is the very directory of
// profile_dir, so clearing it whole would also take the profile's database.
fs::path AppPaths::profile_cache_dir(std::int64_t id) const { return cache_root_ / "profiles" / id_text(id); }
fs::path AppPaths::profile_artwork_dir(std::int64_t id) const { return profile_cache_dir(id) / "artwork"; }
fs::path AppPaths::remote_stream_dir(std::int64_t id) const { return profile_cache_dir(id) / "remote-stream"; }
fs::path AppPaths::remote_artwork_dir(std::int64_t id) const { return profile_cache_dir(id) / "remote-artwork"; }
fs::path AppPaths::podcast_downloads_dir(std::int64_t id) const {
    return profile_cache_dir(id) / "podcast-downloads";
}

PluginPaths AppPaths::plugin_paths() const {
    return PluginPaths{data_root_ / "plugins", data_root_ / "plugin-data", std::nullopt}.with_builtin(bundled_plugins_);
}

ArtworkTarget AppPaths::profile_artwork_target(std::int64_t id) const {
    return ArtworkTarget{metadata_artwork_, app_db_, profile_artwork_dir(id)};
}

tl::expected<void, AppError> AppPaths::ensure_base_dirs() const {
    return create_in_order({data_root_, cache_root_, avatars_, metadata_artwork_, motion_cache_, canvas_cache_,
                            profiles_, plugin_paths().plugins});
}

tl::expected<void, AppError> AppPaths::ensure_profile_dirs(std::int64_t id) const {
    // The stream and download directories are not made here, so code that writes to them cannot
    // count on their presence after this call.
    return create_in_order({profile_dir(id), profile_cache_dir(id), profile_artwork_dir(id), profile_motion_dir(id),
                            profile_canvas_dir(id), remote_artwork_dir(id)});
}

namespace paths {

// The variable's value is taken as it stands; the fallback is appended to HOME only. With
// XDG_DATA_HOME unset and HOME=/home/u, ".local/share" gives /home/u/.local/share.
std::optional<fs::path> xdg_dir(const char* variable, std::string_view home_fallback) {
    if (auto dir = absolute_env(variable)) return dir;
    if (auto home = absolute_env("HOME")) return *home / home_fallback;
    return std::nullopt;
}

tl::expected<fs::path, AppError> startup_data_root(std::string_view identifier) {
    auto data_home = xdg_dir("XDG_DATA_HOME", ".local/share");
    if (!data_home) return tl::unexpected(AppError(AppError::MissingAppDataDir{}));
    return *data_home / identifier / "larkspin";
}

std::optional<fs::path> local_data_dir() { return xdg_dir("XDG_STATE_HOME", ".local/state"); }

// Only a missing data root is an error. Plugins that cannot be found are logged and left out, so
// the application still starts.
tl::expected<AppPaths, AppError> resolve(std::string_view identifier,
                                         const tl::expected<fs::path, std::string>& bundled_plugins) {
    auto data_root = startup_data_root(identifier);
    if (!data_root) return tl::unexpected(data_root.error());
    std::optional<fs::path> bundled;
    if (!bundled_plugins) {
        log::warn(kPathsLogTarget,
                  "bundled plugins resource dir not resolvable; bundled plugins will fall back to app-data tree",
                  {{"e", bundled_plugins.error()}});
    } else if (std::error_code ec; fs::is_directory(*bundled_plugins, ec)) {
        bundled = *bundled_plugins;
    } else {
        log::warn(kPathsLogTarget, "bundled plugins resource dir not found; bundled plugins will fall back to app-data tree",
                  {{"path", bundled_plugins->string()}});
    }
    return AppPaths::create(std::move(*data_root), std::move(bundled));
}

}  // namespace paths

}  // namespace larkspin
