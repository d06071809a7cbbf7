#pragma once
// The cache root: the folder under which the program keeps its caches. The user
// may move it away from the data root; a folder becomes a cache root only once it
// is proven writable and claimed with the marker file, and start-up falls back to
// the data root for the run when the configured folder fails either check.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/base/paths.hpp"
#include "app/preferences/setting_table.hpp"

namespace larkspin::db {
class Pool;
class SqliteConnection;
}

namespace larkspin::storage::root {

inline constexpr std::string_view kCacheRootKey = preferences::setting::cache_root.key;
inline constexpr std::string_view kPendingCleanupKey = preferences::setting::cache_root_pending_cleanup.key;

// The file that marks a folder as one of the program's cache roots.
inline constexpr std::string_view kMarkerName = ".larkspin-cache";
inline constexpr std::string_view kMarkerContent =
    "Larkspin cache directory. Removing this file makes Larkspin refuse to manage or clean this folder.\n";

// The cache folders the program creates directly under a cache root.
inline constexpr std::string_view kCacheFolderNames[] = {"profiles", "metadata_artwork", "motion_cache",
                                                          "canvas_cache"};

// Why the configured cache root is not in use this run.
struct CacheRootFallback {
    std::filesystem::path configured;
    std::string reason;
};

// The layout in effect for this run and, when the configured root was refused,
// the reason.
struct StartupPaths {
    AppPaths paths;
    std::optional<CacheRootFallback> fallback;
};

// An application setting's text; none for a missing row, NULL, a value that is
// blank after trimming, or a failed read. Blocking.
std::optional<std::string> read_app_setting(db::Pool& app_pool, std::string_view key);

// Without a value the row is deleted; with one it is upserted as a "string"
// setting stamped now. Blocking.
tl::expected<void, AppError> write_app_setting(db::Pool& app_pool, std::string_view key,
                                               std::optional<std::string_view> value);

// write_app_setting on a connection already held, so that a cache move can stage
// both settings in one transaction of its own.
tl::expected<void, DatabaseError> write_root_setting(db::SqliteConnection& conn, std::string_view key,
                                                     std::optional<std::string_view> value);

// "storage.cache_root" as a folder, or none.
std::optional<std::filesystem::path> configured_cache_root(db::Pool& app_pool);

// Creates the folder when missing and proves a file can be written there; the
// probe file is removed again on every path. The error is a sentence for the user.
tl::expected<void, std::string> probe_writable(const std::filesystem::path& folder);

// Accepts a folder that carries the marker; otherwise refuses one that already
// holds a cache folder of the program's names, and else writes the marker. The
// folder must exist. Nothing is written on refusal.
tl::expected<void, std::string> claim_cache_root(const std::filesystem::path& folder);

// The cache root this run uses: the configured one when it passes both checks,
// else the layout unchanged with the reason kept. Never fails. Blocking.
StartupPaths startup_paths(db::Pool& app_pool, const AppPaths& paths);

}  // namespace larkspin::storage::root
