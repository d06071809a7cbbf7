/*
 * Connects the network library to the running application. Source changes go on to the track
 * planner, with a replaced registry told apart from other changes, and network locations get their
 * opener. Both are installed before the profile is looked at, so they work without one; the cache
 * sweep needs an active profile and is left out otherwise.
 */
#include "app/startup/netlib_setup.hpp"

#include <optional>

#include "app/audio/next_track/requests.hpp"
#include "app/netlib/open_track.hpp"
#include "app/netlib/registry.hpp"
#include "app/netlib/source_changes.hpp"
#include "app/state/app_state.hpp"
#include "core/netlib/cache.hpp"
#include "core/playback/stream/network_opener.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::startup {

void install_network_library(const std::shared_ptr<framework::AppHandle>& app, const std::shared_ptr<AppState>& state) {
    // Held weakly so that the listener does not prolong the handle's life; a change that arrives
    // after the handle is gone is ignored.
    const std::weak_ptr<framework::AppHandle> weak_app = app;
    netlib::set_sources_changed_listener([weak_app](netlib::SourcesChange change) {
        const auto owner = weak_app.lock();
        if (!owner) return;
        if (change == netlib::SourcesChange::Registry)
            next_track::notify_network_sources_replaced(*owner);
        else
            next_track::notify_network_sources_changed(*owner);
    });
    // The decoder opens every "lsnet://" location through the network library.
    playback::decode::set_network_opener(&netlib::media::open_network_track);
    const auto profile_id = state->active_profile_id();
    // Called without a profile too: the registry is then told explicitly that none is active.
    netlib::sources::set_active_profile(profile_id ? std::optional(*profile_id) : std::nullopt);
    if (!profile_id) return;
    // The first load of the sources is the first step of the rescan task.
    netlib::cache::sweep_leftovers(state->paths().profile_cache_dir(*profile_id) / netlib::cache::kFolderName);
}

}  // namespace larkspin::startup
