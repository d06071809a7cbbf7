/*
 * Gathers what a server start needs from the active profile and uses it to move a running server
 * to another one. The running check comes first, so an idle server costs no profile access.
 */
#include "app/dlna/server/profile_resources.hpp"

#include "app/dlna/config/dlna_settings.hpp"
#include "app/dlna/server/dlna_worker.hpp"
#include "app/state/app_state.hpp"
#include "core/logging/log.hpp"

namespace larkspin::dlna {

namespace {

constexpr std::string_view kProfileLogTarget = "larkspin_lib::commands::profile";

}  // namespace

tl::expected<DlnaResources, AppError> resources(const AppState& state) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(active.error());
    const std::int64_t profile_id = active->second;
    return DlnaResources{state.paths().profile_cache_dir(profile_id) / "artwork", state.paths().metadata_artwork_dir(),
                         std::move(active->first).into_pool()};
}

void follow_profile_switch(DlnaHandle& handle, const AppState& state) {
    if (!handle.status().running) return;
    auto gathered = resources(state);
    if (!gathered) {
        // Left running, the server would keep serving the pool and folders of its last start.
        handle.stop();
        log::warn(kProfileLogTarget, "DLNA resource refresh after profile switch failed",
                  {{"err", gathered.error().to_string()}});
        return;
    }
    auto config = config::load(state.app_pool());
    // The start stops the old server itself and is only queued, so a bind failure shows in a later
    // status, not here.
    handle.start(config.value_or(DlnaConfig{}), std::move(*gathered));
}

}  // namespace larkspin::dlna
