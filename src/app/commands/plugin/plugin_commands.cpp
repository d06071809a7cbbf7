// The plug-in commands. Every body reads folders or the databases, so each runs
// on the blocking pool; those that change a plug-in queue that change for its
// lock's turn.
#include "app/commands/app/app_commands.hpp"
#include "app/commands/plugin/plugin_commands.hpp"
#include "app/commands/plugin/plugin_turn.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatch/command_builder.hpp"
#include "app/plugins/favorites.hpp"
#include "app/plugins/folders.hpp"
#include "app/plugins/installed.hpp"
#include "app/plugins/options.hpp"
#include "app/plugins/plugin_id.hpp"
#include "app/plugins/plugin_services.hpp"
#include "app/plugins/plugin_store/install.hpp"
#include "app/plugins/plugin_store/marketplace.hpp"
#include "app/plugins/uninstall.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/plugins/plugin_attention.hpp"
#include "platform/credential_store/value_seal.hpp"

namespace larkspin::commands {

namespace {

using credential_store::ValueSeal;
using plugins::PluginServices;

// Connects the interface's plug-in commands to the functions that do the work in plugins and
// plugin_store. Reading handlers return their result directly. Handlers that change an installed
// plug-in take a Later, do their preparation on the pool thread, and pass the prepared step to
// answer_in_plugin_turn, which answers when that step has run under the plug-in's lock. The shared
// objects arrive as shared_ptr from the injections made at registration, so a queued step can hold
// on to them after its handler has returned. The plug-in folders are worked out from the state's
// paths on each call.
tl::expected<std::vector<plugins::InstalledPlugin>, AppError> list_installed_plugins(std::shared_ptr<AppState> state,
                                                                                std::shared_ptr<PluginServices> services) {
    return plugins::list_installed_plugins(*services, state->app_pool(), plugins::folders_of(state->paths()));
}

// A success may still hold no plug-in: the empty optional is an answer of its own, apart from the
// error.
tl::expected<std::optional<plugins::InstalledPlugin>, AppError> get_plugin_info(std::shared_ptr<AppState> state,
                                                                           std::shared_ptr<PluginServices> services,
                                                                           std::string plugin_id) {
    return plugins::get_plugin_info(*services, state->app_pool(), plugins::folders_of(state->paths()), plugin_id);
}

void set_plugin_enabled(const dispatch::Later& later, std::shared_ptr<AppState> state,
                        std::shared_ptr<PluginServices> services, std::string plugin_id, bool enabled) {
    // The prepare call is an argument, so it has finished before the lock is asked for. Only the
    // step it returns waits, and if it returns an error the caller hears that at once. The state
    // goes along as the last argument because the step was prepared with its app pool and may run
    // after this handler has returned.
    answer_in_plugin_turn(
        later, *services, plugin_id,
        plugins::prepare_set_plugin_enabled(state->app_pool(), plugins::folders_of(state->paths()), plugin_id, enabled),
        state);
}

tl::expected<std::vector<plugins::PluginOptionView>, AppError> get_plugin_options(std::shared_ptr<AppState> state,
                                                                                  std::shared_ptr<ValueSeal> seal,
                                                                                  std::string plugin_id) {
    return plugins::options::get_plugin_options(plugins::folders_of(state->paths()), plugin_id, *seal);
}

// An absent value and an empty string are different inputs here, and the optional carries that
// difference through to the prepared step.
void set_plugin_option(const dispatch::Later& later, std::shared_ptr<AppState> state,
                       std::shared_ptr<PluginServices> services, std::shared_ptr<ValueSeal> seal,
                       std::string plugin_id, std::string key, std::optional<std::string> value) {
    // The object kept for the step is the seal, since the preparation was given a dereferenced
    // seal that must still exist when the step runs. The folders are passed as a value built for
    // this call and need no keeper.
    answer_in_plugin_turn(later, *services, plugin_id,
                          plugins::options::prepare_set_plugin_option(plugins::folders_of(state->paths()), plugin_id,
                                                                      key, std::move(value), *seal),
                          seal);
}

tl::expected<std::vector<plugins::PluginFavorite>, AppError> get_plugin_favorites(std::shared_ptr<AppState> state,
                                                                                  std::string plugin_id) {
    // The id is checked before the profile database is asked for, so a malformed id is reported as
    // such even when no profile is available.
    if (auto valid = plugins::validate_plugin_id(plugin_id); !valid) return tl::unexpected(valid.error());
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(pool.error());
    // The first star opens the expected, the second follows the pointer to the pool that it holds.
    return plugins::get_plugin_favorites(**pool, plugin_id);
}

tl::expected<void, AppError> set_plugin_favorites(std::shared_ptr<AppState> state, std::string plugin_id,
                                                  std::vector<plugins::PluginFavorite> favorites) {
    // Only the id and the number of favourites are checked here, not their contents. A refused
    // list returns before the profile database is touched, and the check's own error is passed on
    // unchanged.
    if (auto ok = plugins::check_favorites(plugin_id, favorites.size()); !ok) return ok;
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(pool.error());
    return plugins::set_plugin_favorites(**pool, plugin_id, favorites);
}

tl::expected<std::vector<plugin_store::PluginStoreEntry>, AppError> list_plugin_marketplace(
    std::shared_ptr<AppState> state, std::shared_ptr<PluginServices> services) {
    // The app version given here is the same one the install below passes on, so the list and the
    // installer judge entries against one version.
    return plugin_store::list_plugin_marketplace(services->store, plugins::folders_of(state->paths()), app_version());
}

// The download runs here, before the lock; only the move into place waits for it.
void install_plugin_from_registry(const dispatch::Later& later, std::shared_ptr<AppState> state,
                                  std::shared_ptr<PluginServices> services, std::string plugin_id) {
    // A failed download never reaches the lock, because its error comes back from the preparation
    // and is answered straight away. The services are kept alive for the step that does wait.
    answer_in_plugin_turn(later, *services, plugin_id,
                          plugin_store::prepare_install_from_registry(*services, plugins::folders_of(state->paths()),
                                                                      plugin_id, app_version()),
                          services);
}

void uninstall_plugin(const dispatch::Later& later, std::shared_ptr<AppState> state,
                      std::shared_ptr<PluginServices> services, std::shared_ptr<audio::AudioEngine> engine,
                      std::string plugin_id) {
    // Gives the uninstaller two callbacks so that it can ask about playback and stop it without
    // knowing the engine. The first is true for a negative track id: -7 counts as a load from an
    // address, 0 and 42 do not. The second reports only whether the stop command could be sent,
    // with the engine's error turned into text.
    plugins::StreamStop player{
        // Loads from an address carry a negative track id.
        [engine] { return engine->state().clock_track_id.load(std::memory_order_acquire) < 0; },
        [engine]() -> tl::expected<void, std::string> {
            auto sent = engine->send(audio::AudioCmd::Stop{});
            if (!sent) return tl::unexpected(sent.error().to_string());
            return {};
        }};
    // The engine is missing from the kept objects because both callbacks captured its shared_ptr
    // by value and travel inside the preparation. The state and the services are used by reference
    // and must be listed.
    answer_in_plugin_turn(later, *services, plugin_id,
                          plugins::prepare_uninstall(*services, state->app_pool(), plugins::folders_of(state->paths()),
                                                     plugin_id, std::move(player)),
                          state, services);
}

tl::expected<void, AppError> open_plugins_folder(std::shared_ptr<AppState> state) {
    return plugins::open_plugins_folder(plugins::folders_of(state->paths()));
}

std::vector<std::string> plugin_attention_history() { return plugins::plugin_attention::history(); }

}  // namespace

// Each entry binds a command name to a handler, followed by the sources of its parameters in the
// handler's own order. A change to a handler's parameters has to be repeated here in the same
// position.
void register_plugin_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    const auto services = inject<PluginServices>("plugins");
    const auto seal = inject<ValueSeal>("seal");
    const auto plugin_id = arg<std::string>("pluginId");
    table.add(async_blocking_command("list_installed_plugins", list_installed_plugins, state, services));
    table.add(async_blocking_command("get_plugin_info", get_plugin_info, state, services, plugin_id));
    // The handler's first parameter, the Later, is not listed: a later command receives it from
    // the dispatcher, and the bound sources begin with the second parameter.
    table.add(later_blocking_command("set_plugin_enabled", set_plugin_enabled, state, services, plugin_id,
                                     arg<bool>("enabled")));
    table.add(async_blocking_command("get_plugin_options", get_plugin_options, state, seal, plugin_id));
    // The value is bound as an optional, which is how a call without one reaches the handler.
    table.add(later_blocking_command("set_plugin_option", set_plugin_option, state, services, seal, plugin_id,
                                     arg<std::string>("key"), arg<std::optional<std::string>>("value")));
    table.add(async_blocking_command("get_plugin_favorites", get_plugin_favorites, state, plugin_id));
    table.add(async_blocking_command("set_plugin_favorites", set_plugin_favorites, state, plugin_id,
                                     arg<std::vector<plugins::PluginFavorite>>("favorites")));
    table.add(async_blocking_command("list_plugin_marketplace", list_plugin_marketplace, state, services));
    table.add(later_blocking_command("install_plugin_from_registry", install_plugin_from_registry, state, services,
                                     plugin_id));
    table.add(later_blocking_command("uninstall_plugin", uninstall_plugin, state, services,
                                     inject<audio::AudioEngine>("engine"), plugin_id));
    table.add(async_blocking_command("open_plugins_folder", open_plugins_folder, state));
    // A copy of a short in-memory list: answered on the dispatcher's thread.
    table.add(sync_command("plugin_attention_history", plugin_attention_history));
}

}  // namespace larkspin::commands
