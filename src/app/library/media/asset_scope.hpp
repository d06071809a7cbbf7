#pragma once
// Letting the interface load files from a library media directory: the directory
// and everything below it join the asset-protocol scope of the web view.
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

// allow_in_scope on the application's scope; a refusal is logged, never returned.
void allow_media_dir(const framework::AppHandle& app, const std::filesystem::path& dir);

}  // namespace larkspin::library::library_media
