// Changing which profile is active: switch_profile and deactivate_profile.
#include <memory>

#include "app/commands/profile/profile_commands.hpp"
#include "app/commands/profile/switch_followers.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/podcast/sweep_profile.hpp"
#include "app/profiles/profile_dto.hpp"
#include "app/state/activation.hpp"
#include "app/state/app_state.hpp"
#include "app/watcher/folder_watcher.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::commands {

namespace {

// Both commands hand the state layer a set of follower callbacks, through which playback, queues,
// the folder watcher and other services keep pace with the change. Switching can fail and returns
// the new profile; deactivating returns nothing.
tl::expected<ProfileDto, AppError> switch_profile(std::shared_ptr<framework::AppHandle> app,
                                                  std::shared_ptr<AppState> state,
                                                  std::shared_ptr<watcher::FolderWatcher> folder_watcher,
                                                  std::int64_t profile_id) {
    auto switched = state::switch_profile(*state, profile_id, switch_followers(app, *state, *folder_watcher));
    // A failed switch ends here, so the sweep below starts only once the new profile is active.
    if (!switched) return tl::unexpected(switched.error());
    // What an interrupted run left in the new profile's download folder.
    if (app) podcast::downloads::start_sweep(*app);
    // The state's paths are needed to build the profile description that goes to the interface.
    return ProfileDto::from_profile(*switched, state->paths());
}

// Uses the reduced follower set: compared with a switch, it has no callbacks for stopping
// playback, flagging the engine as switching or following services.
void deactivate_profile(std::shared_ptr<framework::AppHandle> app, std::shared_ptr<AppState> state,
                        std::shared_ptr<watcher::FolderWatcher> folder_watcher) {
    state::deactivate_profile(*state, deactivation_followers(app, *state, *folder_watcher));
}

}  // namespace

void register_profile_switch_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Both open or close databases and may wait up to 5 s for leases: blocking pool.
    table.add(async_blocking_command("switch_profile", switch_profile, app_param, inject<AppState>("state"),
                                     inject<watcher::FolderWatcher>("watcher"), arg<std::int64_t>("profileId")));
    // Takes no profile id, because it acts on whichever profile is active.
    table.add(async_blocking_command("deactivate_profile", deactivate_profile, app_param, inject<AppState>("state"),
                                     inject<watcher::FolderWatcher>("watcher")));
}

}  // namespace larkspin::commands
