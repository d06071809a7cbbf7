/*
 * Opens directories and single files to the application's asset scope. Each path is first turned
 * into a literal pattern or refused with a reason; a directory's pattern is then widened to cover
 * what lies below it. The functions that take the application find the scope in its context and
 * fail when there is none.
 */
#include "app/library/media/asset_scope.hpp"

#include <string>

#include "core/logging/log.hpp"
#include "platform/context/app_context.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::library::library_media {

namespace {

constexpr std::string_view kAssetScopeLogTarget = "larkspin::library::media";

// The path as a literal pattern: absolute, and without the characters a pattern
// would read as a wildcard or a variable.
tl::expected<std::string, std::string> literal_scope_pattern(const std::filesystem::path& path,
                                                             std::string_view what) {
    // Normalised by text alone, without reading the disk: "/music/a/../b" becomes "/music/b", and
    // symbolic links are not resolved.
    const auto normal = path.lexically_normal();
    std::string text = normal.native();
    if (!normal.is_absolute()) return tl::unexpected("not an absolute " + std::string(what));
    // Refused rather than escaped: a directory named "/music/a*" would otherwise also match its
    // neighbour "/music/ab".
    if (text.find_first_of("*?$") != std::string::npos)
        return tl::unexpected("the " + std::string(what) + " name holds a wildcard or variable character");
    return text;
}

tl::expected<void, std::string> no_scope_in_this_application() {
    return tl::unexpected(std::string("no asset scope in this application"));
}

}  // namespace

tl::expected<void, std::string> allow_in_scope(const context::AssetScope& scope, const std::filesystem::path& dir) {
    auto pattern = literal_scope_pattern(dir, "directory");
    if (!pattern) return tl::unexpected(std::move(pattern.error()));
    if (pattern->back() != '/') *pattern += '/';
    *pattern += "**";
    scope.allow(std::move(*pattern));
    return {};
}

tl::expected<void, std::string> allow_file_in_scope(const context::AssetScope& scope,
                                                    const std::filesystem::path& file) {
    auto pattern = literal_scope_pattern(file, "file");
    if (!pattern) return tl::unexpected(std::move(pattern.error()));
    scope.allow(std::move(*pattern));
    return {};
}

tl::expected<void, std::string> allow_media_file(const framework::AppHandle& app, const std::filesystem::path& file) {
    if (!app.context) return no_scope_in_this_application();
    return allow_file_in_scope(app.context->config.security.asset_scope, file);
}

tl::expected<void, std::string> allow_app_dir(const framework::AppHandle& app, const std::filesystem::path& dir) {
    if (!app.context) return no_scope_in_this_application();
    return allow_in_scope(app.context->config.security.asset_scope, dir);
}

// For callers that can go on without the directory in scope: a refusal is logged as a warning and
// not returned.
void allow_media_dir(const framework::AppHandle& app, const std::filesystem::path& dir) {
    auto allowed = allow_app_dir(app, dir);
    if (!allowed)
        log::warn(kAssetScopeLogTarget, "could not open the asset scope for a library media directory",
                  {{"err", allowed.error()}, {"dir", dir.string()}});
}

}  // namespace larkspin::library::library_media
