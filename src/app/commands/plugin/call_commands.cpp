// The commands that run a plug-in's export. Each checks the id, then queues its
// step for the plug-in's lock (not the sidebar listing): the enabled switch, the
// call into a fresh instance, and the answer, as one blocking task. A fault that escapes the call ends only
// that task and is answered as the task's failure.
#include "app/commands/plugin/plugin_commands.hpp"
#include "app/commands/plugin/plugin_turn.hpp"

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

// Runs plug-in exports for the interface and answers with their results. The sidebar listing
// returns its result directly. The render, event and source commands instead pack their host call
// into a closure, let a prepare function turn it into a step, guard that step against escaping
// faults and hand it to answer_in_plugin_turn, which is given the Later to answer through. Call
// errors are reduced to text on the way, and command errors travel as AppError.
constexpr std::string_view kCallTaskFailure = "spawn_blocking: ";

// The error is bare text rather than a PluginCallError, which is the form the listing's callback
// and the prepared steps hand back.
template <class Answer>
using ReportedCall = tl::expected<Answer, std::string>;

// The text a command reports after "plugin <id>: " (a load failure with its causes).
template <class Answer>
ReportedCall<Answer> call_reported(tl::expected<Answer, PluginCallError> called) {
    // Takes only the message and drops the rest of the error. The listing uses to_string()
    // instead, so the same failure can read differently there.
    if (!called) return tl::unexpected(std::move(called.error().message));
    return std::move(*called);
}

// Runs `body`, turning a fault that escapes it into the task's failure.
template <class Body>
auto as_call_task(const Body& body) -> decltype(body()) {
    // Two results are nested here: the outer one tells whether a fault escaped, the inner one is
    // the body's own answer.
    auto done = base::run_blocking_task(body);
    // Only an escaped fault gets the prefix: a fault reported as "boom" becomes "spawn_blocking:
    // boom". An error the body returned itself is a value at this level and passes through below
    // without it.
    if (!done) return tl::unexpected(AppError::other(std::string(kCallTaskFailure) + done.error()));
    return std::move(*done);
}

tl::expected<std::vector<plugins::UiPlugin>, AppError> list_ui_plugins(std::shared_ptr<AppState> state,
                                                                       std::shared_ptr<PluginHost> host) {
    // Worked out before the guarded task, so only faults inside the task become its failure. The
    // lambdas below can borrow it by reference, as the task's result is awaited before this
    // function returns.
    const auto folders = plugins::folders_of(state->paths());
    return as_call_task([&] {
        return plugins::ui::list_ui_plugins(
            state->app_pool(), folders, [&](std::string_view id) -> ReportedCall<plugins::MountPoint> {
                // A manifest that fails to load is returned as text for its own id and does not
                // end the listing from here.
                auto mount = host->call_ui_manifest(folders, id);
                // The warning shows the failure as its kind's display text.
                if (!mount) return tl::unexpected(mount.error().to_string());
                return std::move(*mount);
            });
    });
}

// The step under the lock as one call task: a fault escaping it is answered as
// the task's failure.
template <class R>
plugins::Prepared<R> as_locked_call_task(plugins::Prepared<R> prepared) {
    // Without a step there is nothing to wrap, so the refusal goes on unchanged; dereferencing it
    // would be undefined.
    if (!prepared) return prepared;
    // The step is moved into the new closure because it runs after this function has returned. The
    // closure is not mutable, so the step must be callable as const.
    return [step = std::move(*prepared)] { return as_call_task(step); };
}

// An extension's render or event, `call` made with its artist snapshot under
// the plug-in's lock.
template <class Call>
void answer_view_call(const dispatch::Later& later, const std::shared_ptr<AppState>& state,
                      PluginServices& services, const std::string& plugin_id, Call call) {
    // The arguments are evaluated first, so prepare_view_call runs right here, while the step it
    // returns is left for the plug-in's turn.
    answer_in_plugin_turn(later, services, plugin_id,
                          as_locked_call_task(plugins::ui::prepare_view_call(
                              *state, plugin_id,
                              [call = std::move(call)](std::vector<HostArtist> snapshot) {
                                  return call_reported(call(std::move(snapshot)));
                              })),
                          state);
}

void plugin_ui_render(const dispatch::Later& later, std::shared_ptr<AppState> state,
                      std::shared_ptr<PluginServices> services, std::shared_ptr<PluginHost> host,
                      std::string plugin_id, std::string path) {
    // The closure must own all it uses, since it may run after this handler returns; its
    // shared_ptr keeps the host alive until then. The id is copied, not moved, because the same
    // string is also passed by reference in this call.
    answer_view_call(later, state, *services, plugin_id,
                     [folders = plugins::folders_of(state->paths()), host, plugin_id,
                      path = std::move(path)](std::vector<HostArtist> snapshot) {
                         return host->call_ui_render(folders, plugin_id, path, std::move(snapshot));
                     });
}

void plugin_ui_event(const dispatch::Later& later, std::shared_ptr<AppState> state,
                     std::shared_ptr<PluginServices> services, std::shared_ptr<PluginHost> host,
                     std::string plugin_id, std::string event, std::string payload) {
    answer_view_call(later, state, *services, plugin_id,
                     [folders = plugins::folders_of(state->paths()), host, plugin_id, event = std::move(event),
                      payload = std::move(payload)](std::vector<HostArtist> snapshot) {
                         // The snapshot is a by-value parameter and can be moved on; event and
                         // payload are const inside the closure and stay in place.
                         return host->call_ui_event(folders, plugin_id, event, payload, std::move(snapshot));
                     });
}

// A source plug-in's export, `call` made under the plug-in's lock.
template <class Answer, class Call>
void answer_source_call(const dispatch::Later& later, const std::shared_ptr<AppState>& state,
                        PluginServices& services, const std::string& plugin_id, Call call) {
    // Unlike the view calls, this path passes only the database pool to its prepare function, and
    // the call gets no artist snapshot.
    answer_in_plugin_turn(later, services, plugin_id,
                          as_locked_call_task(plugins::source::prepare_source_call<Answer>(
                              state->app_pool(), plugin_id, [call = std::move(call)] { return call_reported(call()); })),
                          state);
}

void plugin_list_entries(const dispatch::Later& later, std::shared_ptr<AppState> state,
                         std::shared_ptr<PluginServices> services, std::shared_ptr<PluginHost> host,
                         std::string plugin_id) {
    // Answer appears in none of the helper's parameters, so it cannot be deduced and is named
    // here; Call still is. It has to agree with what the host's export call returns.
    answer_source_call<std::vector<plugins::PluginEntry>>(
        later, state, *services, plugin_id,
        [folders = plugins::folders_of(state->paths()), host, plugin_id] {
            return host->call_list_entries(folders, plugin_id);
        });
}

void plugin_resolve(const dispatch::Later& later, std::shared_ptr<AppState> state,
                    std::shared_ptr<PluginServices> services, std::shared_ptr<PluginHost> host,
                    std::string plugin_id, std::string query) {
    answer_source_call<std::vector<plugins::ResolvedTrack>>(
        later, state, *services, plugin_id,
        [folders = plugins::folders_of(state->paths()), host, plugin_id, query = std::move(query)] {
            return host->call_resolve(folders, plugin_id, query);
        });
}

void plugin_stream_url(const dispatch::Later& later, std::shared_ptr<AppState> state,
                       std::shared_ptr<PluginServices> services, std::shared_ptr<PluginHost> host,
                       std::string plugin_id, std::string track_id) {
    answer_source_call<std::string>(
        later, state, *services, plugin_id,
        [folders = plugins::folders_of(state->paths()), host, plugin_id, track_id = std::move(track_id)] {
            return host->call_stream_url(folders, plugin_id, track_id);
        });
}

}  // namespace

// The Later that the deferred handlers take first has no descriptor in the lists below, which
// begin with the state.
void register_plugin_call_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    const auto services = inject<PluginServices>("plugins");
    const auto host = inject<PluginHost>("host");
    const auto plugin_id = arg<std::string>("pluginId");
    // Registered as an async command because its handler returns a result; the others return void
    // and answer through their Later.
    table.add(async_blocking_command("list_ui_plugins", list_ui_plugins, state, host));
    table.add(later_blocking_command("plugin_ui_render", plugin_ui_render, state, services, host, plugin_id,
                                     arg<std::string>("path")));
    // The id, event and payload are all strings, so a swapped pair would compile unnoticed. An
    // event "click" with payload "3" must reach call_ui_event as "click", then "3".
    table.add(later_blocking_command("plugin_ui_event", plugin_ui_event, state, services, host, plugin_id,
                                     arg<std::string>("event"), arg<std::string>("payload")));
    table.add(later_blocking_command("plugin_list_entries", plugin_list_entries, state, services, host, plugin_id));
    table.add(later_blocking_command("plugin_resolve", plugin_resolve, state, services, host, plugin_id,
                                     arg<std::string>("query")));
    table.add(later_blocking_command("plugin_stream_url", plugin_stream_url, state, services, host, plugin_id,
                                     arg<std::string>("trackId")));
}

}  // namespace larkspin::commands
