// Changing which profile is active: switch_profile and deactivate_profile.
#include <memory>

#include "app/commands/groups.hpp"
#include "app/podcast/refresh_schedule.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/dlna/server/dlna_worker.hpp"
#include "app/dlna/server/profile_resources.hpp"
#include "app/enrichment/engine_control.hpp"
#include "app/library/tag_workshop/interrupted_writes.hpp"
#include "app/netlib/registry.hpp"
#include "app/netlib/reload.hpp"
#include "app/podcast/sweep_profile.hpp"
#include "app/profiles/profile_dto.hpp"
#include "app/state/activation.hpp"
#include "app/state/app_state.hpp"
#include "app/watcher/folder_watcher.hpp"
#include "app/watcher/profile_followers.hpp"
#include "core/logging/log.hpp"
#include "platform/credential_store/value_seal.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::commands {

namespace {

constexpr std::string_view kProfileSwitchLogTarget = "larkspin::commands::profile_switch";

// The network sources follow the active profile: the registry is reserved for
// the profile now active (a reload still reading the old one is then dropped)
// and filled from its database.
void follow_with_network_sources(const std::shared_ptr<framework::AppHandle>& app, const AppState& state) {
    const auto profile_id = state.active_profile_id();
    netlib::sources::reset_for_profile(profile_id ? std::optional(*profile_id) : std::nullopt);
    const auto seal = app ? app->state->try_get<credential_store::ValueSeal>() : nullptr;
    if (!profile_id || !seal) return;
    if (auto loaded = netlib::reload_sources(state, *seal); !loaded)
        log::debug(kProfileSwitchLogTarget, "network sources: reload after the switch failed",
                   {{"err", loaded.error().to_string()}});
}

tl::expected<ProfileDto, AppError> switch_profile(std::shared_ptr<framework::AppHandle> app,
                                                  std::shared_ptr<AppState> state,
                                                  std::shared_ptr<watcher::FolderWatcher> folder_watcher,
                                                  std::int64_t profile_id) {
    // A running enrichment pass must not write into the profile that comes next;
    // its follow-up works on that one instead.
    enrichment::engine::request_cancel();
    auto switched = state::switch_profile(*state, profile_id, watcher::profile_followers(*folder_watcher));
    if (!switched) return tl::unexpected(switched.error());
    // Before the interface can undo a batch of the profile now active.
    tag_workshop::settle_interrupted_writes(*state, profile_id, app.get());
    follow_with_network_sources(app, *state);
    // A running media server serves the new profile's library from now on.
    if (auto dlna = app ? app->state->try_get<dlna::DlnaHandle>() : nullptr) dlna::follow_profile_switch(*dlna, *state);
    // What an interrupted run left in the new profile's download folder.
    if (app) podcast::downloads::start_sweep(*app);
    // The new profile's podcasts keep their own schedule.
    podcast::schedule::wake();
    return ProfileDto::from_profile(*switched, state->paths());
}

void deactivate_profile(std::shared_ptr<framework::AppHandle> app, std::shared_ptr<AppState> state,
                        std::shared_ptr<watcher::FolderWatcher> folder_watcher) {
    enrichment::engine::request_cancel();
    state::deactivate_profile(*state, watcher::profile_followers(*folder_watcher));
    follow_with_network_sources(app, *state);
}

}  // namespace

void register_profile_switch_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Both open or close databases and may wait up to 5 s for leases: blocking pool.
    table.add(async_blocking_command("switch_profile", switch_profile, app_param, inject<AppState>("state"),
                                     inject<watcher::FolderWatcher>("watcher"), arg<std::int64_t>("profileId")));
    table.add(async_blocking_command("deactivate_profile", deactivate_profile, app_param, inject<AppState>("state"),
                                     inject<watcher::FolderWatcher>("watcher")));
}

}  // namespace larkspin::commands
