// The commands that run a plug-in's export. Each body is one blocking task: the
// enabled guard and the plug-in's lock (not for the sidebar listing), the call
// into a fresh instance, and the answer. A fault that escapes the call ends only
// that task and is answered as the task's failure.
#include "app/commands/plugin/plugin_commands.hpp"

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/dispatch/command_builder.hpp"
#include "app/plugins/folders.hpp"
#include "app/plugins/host/plugin_host.hpp"
#include "app/plugins/plugin_services.hpp"
#include "app/plugins/source/source_calls.hpp"
#include "app/plugins/ui/extension_views.hpp"
#include "app/state/app_state.hpp"
#include "core/base/blocking_task.hpp"

namespace larkspin::commands {

namespace {

using plugins::PluginCallError;
using plugins::PluginServices;
using plugins::host::HostArtist;
using plugins::host::PluginHost;

constexpr std::string_view kCallTaskFailure = "spawn_blocking: ";

template <class Answer>
using ReportedCall = tl::expected<Answer, std::string>;

// The text a command reports after "plugin <id>: " (a load failure with its causes).
template <class Answer>
ReportedCall<Answer> call_reported(tl::expected<Answer, PluginCallError> called) {
    if (!called) return tl::unexpected(std::move(called.error().message));
    return std::move(*called);
}

// Runs `body`, turning a fault that escapes it into the task's failure.
template <class Body>
auto as_call_task(const Body& body) -> decltype(body()) {
    auto done = base::run_blocking_task(body);
    if (!done) return tl::unexpected(AppError::other(std::string(kCallTaskFailure) + done.error()));
    return std::move(*done);
}

tl::expected<std::vector<plugins::UiPlugin>, AppError> list_ui_plugins(std::shared_ptr<AppState> state,
                                                                       std::shared_ptr<PluginHost> host) {
    const auto folders = plugins::folders_of(state->paths());
    return as_call_task([&] {
        return plugins::ui::list_ui_plugins(
            state->app_pool(), folders, [&](std::string_view id) -> ReportedCall<plugins::MountPoint> {
                auto mount = host->call_ui_manifest(folders, id);
                // The warning shows the failure as its kind's display text.
                if (!mount) return tl::unexpected(mount.error().to_string());
                return std::move(*mount);
            });
    });
}

tl::expected<std::string, AppError> plugin_ui_render(std::shared_ptr<AppState> state,
                                                     std::shared_ptr<PluginServices> services,
                                                     std::shared_ptr<PluginHost> host, std::string plugin_id,
                                                     std::string path) {
    const auto folders = plugins::folders_of(state->paths());
    return as_call_task([&] {
        return plugins::ui::call_view(*state, *services, plugin_id, [&](std::vector<HostArtist> snapshot) {
            return call_reported(host->call_ui_render(folders, plugin_id, path, std::move(snapshot)));
        });
    });
}

tl::expected<std::string, AppError> plugin_ui_event(std::shared_ptr<AppState> state,
                                                    std::shared_ptr<PluginServices> services,
                                                    std::shared_ptr<PluginHost> host, std::string plugin_id,
                                                    std::string event, std::string payload) {
    const auto folders = plugins::folders_of(state->paths());
    return as_call_task([&] {
        return plugins::ui::call_view(*state, *services, plugin_id, [&](std::vector<HostArtist> snapshot) {
            return call_reported(host->call_ui_event(folders, plugin_id, event, payload, std::move(snapshot)));
        });
    });
}

tl::expected<std::vector<plugins::PluginEntry>, AppError> plugin_list_entries(std::shared_ptr<AppState> state,
                                                                              std::shared_ptr<PluginServices> services,
                                                                              std::shared_ptr<PluginHost> host,
                                                                              std::string plugin_id) {
    const auto folders = plugins::folders_of(state->paths());
    return as_call_task([&] {
        return plugins::source::call_source<std::vector<plugins::PluginEntry>>(
            *services, state->app_pool(), plugin_id,
            [&] { return call_reported(host->call_list_entries(folders, plugin_id)); });
    });
}

tl::expected<std::vector<plugins::ResolvedTrack>, AppError> plugin_resolve(std::shared_ptr<AppState> state,
                                                                           std::shared_ptr<PluginServices> services,
                                                                           std::shared_ptr<PluginHost> host,
                                                                           std::string plugin_id, std::string query) {
    const auto folders = plugins::folders_of(state->paths());
    return as_call_task([&] {
        return plugins::source::call_source<std::vector<plugins::ResolvedTrack>>(
            *services, state->app_pool(), plugin_id,
            [&] { return call_reported(host->call_resolve(folders, plugin_id, query)); });
    });
}

tl::expected<std::string, AppError> plugin_stream_url(std::shared_ptr<AppState> state,
                                                      std::shared_ptr<PluginServices> services,
                                                      std::shared_ptr<PluginHost> host, std::string plugin_id,
                                                      std::string track_id) {
    const auto folders = plugins::folders_of(state->paths());
    return as_call_task([&] {
        return plugins::source::call_source<std::string>(
            *services, state->app_pool(), plugin_id,
            [&] { return call_reported(host->call_stream_url(folders, plugin_id, track_id)); });
    });
}

}  // namespace

void register_plugin_call_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    const auto services = inject<PluginServices>("plugins");
    const auto host = inject<PluginHost>("host");
    const auto plugin_id = arg<std::string>("pluginId");
    table.add(async_blocking_command("list_ui_plugins", list_ui_plugins, state, host));
    table.add(async_blocking_command("plugin_ui_render", plugin_ui_render, state, services, host, plugin_id,
                                     arg<std::string>("path")));
    table.add(async_blocking_command("plugin_ui_event", plugin_ui_event, state, services, host, plugin_id,
                                     arg<std::string>("event"), arg<std::string>("payload")));
    table.add(async_blocking_command("plugin_list_entries", plugin_list_entries, state, services, host, plugin_id));
    table.add(async_blocking_command("plugin_resolve", plugin_resolve, state, services, host, plugin_id,
                                     arg<std::string>("query")));
    table.add(async_blocking_command("plugin_stream_url", plugin_stream_url, state, services, host, plugin_id,
                                     arg<std::string>("trackId")));
}

}  // namespace larkspin::commands
