#include "app/library/media/asset_scope.hpp"

#include <string>

#include "core/logging/log.hpp"
#include "platform/context/app_context.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::library::library_media {

namespace {

constexpr std::string_view kAssetScopeLogTarget = "larkspin::library::media";

}  // namespace

tl::expected<void, std::string> allow_in_scope(const context::AssetScope& scope, const std::filesystem::path& dir) {
    const auto normal = dir.lexically_normal();
    const std::string text = normal.native();
    if (!normal.is_absolute()) return tl::unexpected(std::string("not an absolute directory"));
    if (text.find_first_of("*?$") != std::string::npos)
        return tl::unexpected(std::string("the directory name holds a wildcard or variable character"));
    std::string pattern = text;
    if (pattern.back() != '/') pattern += '/';
    pattern += "**";
    scope.allow(std::move(pattern));
    return {};
}

void allow_media_dir(const framework::AppHandle& app, const std::filesystem::path& dir) {
    auto allowed =
        app.context ? allow_in_scope(app.context->config.security.asset_scope, dir)
                    : tl::expected<void, std::string>(tl::unexpect, std::string("no asset scope in this application"));
    if (!allowed)
        log::warn(kAssetScopeLogTarget, "could not open the asset scope for a library media directory",
                  {{"err", allowed.error()}, {"dir", dir.string()}});
}

}  // namespace larkspin::library::library_media
