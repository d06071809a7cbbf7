/*
 * Assembles the application context from compiled-in values, the caller's asset table and the
 * scope folders, then checks the values that must parse. The context keeps only a pointer to the
 * table, so the table has to outlive it. set_main_page_flags alters a context that is already
 * built.
 */
#include "platform/context/app_context.hpp"

#include <string>

#include "core/base/strings.hpp"
#include "platform/context/window_icon_pixels.hpp"

namespace larkspin::context {
namespace {

constexpr std::string_view kAuthors = "Larkspin Authors <devs@larkspin.app>";
constexpr std::string_view kDescription =
    "Larkspin \xE2\x80\x94 a local desktop music player for one's library, with a real-time audio engine.";

context::Icon compiled_window_icon() {
    const auto& pixels = kWindowIconPixels;
    return Icon{std::vector<unsigned char>(pixels.rgba, pixels.rgba + pixels.size), pixels.width, pixels.height};
}

}  // namespace

// Gives the first match, or null when there is none. The pointer leads into `windows`, so it is
// valid only while that vector is neither changed nor destroyed.
const WindowConfig* AppConfig::window(std::string_view label) const {
    for (const auto& w : windows)
        if (w.label == label) return &w;
    return nullptr;
}

tl::expected<std::shared_ptr<framework::AppContext>, std::string> build_app_context(const assets::AssetTable& table,
                                                                                    const ScopeFolders& folders) {
    // These values are matched by position and must follow the member order of AppContext and
    // AppConfig. The empty PackageInfo is filled in below, once the version has been parsed.
    auto ctx = std::make_shared<framework::AppContext>(framework::AppContext{
        AppConfig{
            std::string(kProductName),
            std::string(kVersion),
            std::string(kIdentifier),
            configured_windows(),
            SecuritySettings{CspAmendment{}, false, AssetScope::configured(folders)},
            BuildSettings{},
            BundleSettings{},
            default_updater_settings(),
        },
        PackageInfo{},
        compiled_window_icon(),
        PermissionAuthority{},
        &table,
    });
    if (!is_valid_http_url(ctx->config.build.dev_url))
        return tl::unexpected("invalid development server address: " + ctx->config.build.dev_url);
    auto version = parse_semver(ctx->config.version);
    if (!version) return tl::unexpected(version.error());
    ctx->package = PackageInfo{std::string(kProductName), *version, std::string(kAuthors), std::string(kDescription),
                               base::to_lower_ascii(kProductName)};
    return ctx;
}

void set_main_page_flags(framework::AppContext& context, const std::vector<std::string>& flags) {
    if (flags.empty()) return;
    for (auto& w : context.config.windows) {
        if (w.label != kMainWindow) continue;
        std::string page = "index.html?";
        // Flags are joined as they stand, so they must already be fit for a query: "mini=1" and
        // "lang=de" give "index.html?mini=1&lang=de". The page configured before is replaced, not
        // extended.
        for (std::size_t i = 0; i < flags.size(); ++i) page += (i ? "&" : "") + flags[i];
        w.page = std::move(page);
    }
}

}  // namespace larkspin::context

namespace larkspin::framework {

std::optional<std::string> AppContext::plugin_settings(std::string_view plugin) const {
    return context::plugin_settings(config.updater, plugin);
}

}  // namespace larkspin::framework
