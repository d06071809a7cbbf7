/*
 * Runs the program's side of calls into interface extensions, reaching the component only through
 * a callback from the caller. list_ui_plugins asks each enabled extension for its mount point,
 * while call_view prepares a step and runs it under the plug-in's lock. Inside the step the first
 * failure ends the work, so a disabled plug-in costs neither a snapshot nor a call, and a view is
 * handed on only after its check.
 */
#include "app/plugins/ui/extension_views.hpp"

#include "app/plugins/enabled.hpp"
#include "app/plugins/plugin_id.hpp"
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
            // One failing extension doesn't hide the others; only a failure to get the list of ids
            // fails the whole listing.
            continue;
        }
        listed.push_back(UiPlugin{id, std::move(*mount)});
    }
    return listed;
}

Prepared<std::string> prepare_view_call(const AppState& state, std::string_view plugin_id, ViewCall call) {
    if (auto valid = validate_plugin_id(plugin_id); !valid) return tl::unexpected(valid.error());
    // The step may run after this function has returned, so it owns copies of the id and the
    // callback. `state` is held by reference and has to outlive the step.
    return [&state, id = std::string(plugin_id), call = std::move(call)]() -> tl::expected<std::string, AppError> {
        if (auto enabled = source::refuse_disabled(state.app_pool(), id); !enabled) {
            return tl::unexpected(enabled.error());
        }
        auto snapshot = artist_snapshot(state, id, kMaxPluginArtists);
        if (!snapshot) return tl::unexpected(std::move(snapshot.error()));
        auto view = call(std::move(*snapshot));
        if (!view) return tl::unexpected(AppError::other("plugin " + id + ": " + view.error()));
        // The check keeps nothing of the view; it only decides whether the text may go back to the
        // caller.
        if (auto checked = plugins_ui::parse_view_descriptor(id, *view); !checked) return tl::unexpected(checked.error());
        return std::move(*view);
    };
}

tl::expected<std::string, AppError> call_view(const AppState& state, PluginServices& services,
                                              std::string_view plugin_id, const ViewCall& call) {
    // prepare_view_call takes the callback by value, so the step works on its own copy.
    return run_locked(services.locks, plugin_id, prepare_view_call(state, plugin_id, call));
}

}  // namespace larkspin::plugins::ui
