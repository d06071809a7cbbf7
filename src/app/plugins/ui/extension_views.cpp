#include "app/plugins/ui/extension_views.hpp"

#include "app/plugins/enabled.hpp"
#include "app/plugins/source/enabled_guard.hpp"
#include "app/plugins/ui/artist_snapshot.hpp"
#include "app/plugins/ui/view_descriptor.hpp"
#include "app/state/app_state.hpp"
#include "core/logging/log.hpp"
#include "core/repository/plugin_artists.hpp"

namespace larkspin::plugins::ui {
namespace {

constexpr std::string_view kExtensionLogTarget = "larkspin::plugins::ui";

}  // namespace

tl::expected<std::vector<UiPlugin>, AppError> list_ui_plugins(db::Pool& app_pool, const PluginFolders& folders,
                                                              const MountCall& call) {
    auto ids = enabled_plugins(app_pool, folders, kExtensionWorld, std::nullopt);
    if (!ids) return tl::unexpected(std::move(ids.error()));
    std::vector<UiPlugin> listed;
    for (const auto& id : *ids) {
        auto mount = call(id);
        if (!mount) {
            log::warn(kExtensionLogTarget, "ui plugin manifest() failed; skipping sidebar entry",
                      {{"plugin_id", id}, {"err", mount.error()}});
            continue;
        }
        listed.push_back(UiPlugin{id, std::move(*mount)});
    }
    return listed;
}

tl::expected<std::string, AppError> call_view(const AppState& state, PluginServices& services,
                                              std::string_view plugin_id, const ViewCall& call) {
    auto held = source::lock_enabled_plugin(services, state.app_pool(), plugin_id);
    if (!held) return tl::unexpected(std::move(held.error()));
    auto snapshot = artist_snapshot(state, plugin_id, kMaxPluginArtists);
    if (!snapshot) return tl::unexpected(std::move(snapshot.error()));
    auto view = call(std::move(*snapshot));
    if (!view) return tl::unexpected(AppError::other("plugin " + std::string(plugin_id) + ": " + view.error()));
    if (auto checked = plugins_ui::parse_view_descriptor(plugin_id, *view); !checked) return tl::unexpected(checked.error());
    return std::move(*view);
}

}  // namespace larkspin::plugins::ui
