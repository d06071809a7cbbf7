#pragma once
// Letting the interface load local media: a library media directory with
// everything below it, or one file (a clip), joins the web view's asset-protocol
// scope.
#include <filesystem>

#include <tl/expected.hpp>

namespace larkspin::context {
class AssetScope;
}

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::library::library_media {

// Adds "<dir>/**" to the scope. A directory that is not absolute, or whose name
// holds a character the scope's patterns would read as a wildcard or a variable
// ("*", "?", "$"), is refused: added as a pattern it would open more than itself.
tl::expected<void, std::string> allow_in_scope(const context::AssetScope& scope, const std::filesystem::path& dir);

// allow_in_scope on the application's scope.
tl::expected<void, std::string> allow_app_dir(const framework::AppHandle& app, const std::filesystem::path& dir);

// allow_app_dir; a refusal is logged, never returned.
void allow_media_dir(const framework::AppHandle& app, const std::filesystem::path& dir);

// Adds the one file to the scope, under the same refusals as a directory.
tl::expected<void, std::string> allow_file_in_scope(const context::AssetScope& scope,
                                                    const std::filesystem::path& file);

// allow_file_in_scope on the application's scope.
tl::expected<void, std::string> allow_media_file(const framework::AppHandle& app, const std::filesystem::path& file);

}  // namespace larkspin::library::library_media
