// Changing which profile is active: switch_profile and deactivate_profile.
#include <memory>

#include "app/commands/groups.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/enrichment/engine_control.hpp"
#include "app/profiles/profile_dto.hpp"
#include "app/state/activation.hpp"
#include "app/state/app_state.hpp"
#include "app/watcher/folder_watcher.hpp"
#include "app/watcher/profile_followers.hpp"

namespace larkspin::commands {

namespace {

tl::expected<ProfileDto, AppError> switch_profile(std::shared_ptr<AppState> state,
                                                  std::shared_ptr<watcher::FolderWatcher> folder_watcher,
                                                  std::int64_t profile_id) {
    // A running enrichment pass must not write into the profile that comes next;
    // its follow-up works on that one instead.
    enrichment::engine::request_cancel();
    auto switched = state::switch_profile(*state, profile_id, watcher::profile_followers(*folder_watcher));
    if (!switched) return tl::unexpected(switched.error());
    return ProfileDto::from_profile(*switched, state->paths());
}

void deactivate_profile(std::shared_ptr<AppState> state, std::shared_ptr<watcher::FolderWatcher> folder_watcher) {
    enrichment::engine::request_cancel();
    state::deactivate_profile(*state, watcher::profile_followers(*folder_watcher));
}

}  // namespace

void register_profile_switch_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Both open or close databases and may wait up to 5 s for leases: blocking pool.
    table.add(async_blocking_command("switch_profile", switch_profile, inject<AppState>("state"),
                                     inject<watcher::FolderWatcher>("watcher"), arg<std::int64_t>("profileId")));
    table.add(async_blocking_command("deactivate_profile", deactivate_profile, inject<AppState>("state"),
                                     inject<watcher::FolderWatcher>("watcher")));
}

}  // namespace larkspin::commands
