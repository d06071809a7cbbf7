#include "app/startup/netlib_setup.hpp"

#include <optional>

#include "app/audio/next_track/requests.hpp"
#include "app/netlib/open_track.hpp"
#include "app/netlib/registry.hpp"
#include "app/netlib/reload.hpp"
#include "app/netlib/source_changes.hpp"
#include "app/state/app_state.hpp"
#include "core/logging/log.hpp"
#include "core/netlib/cache.hpp"
#include "core/playback/stream/network_opener.hpp"
#include "platform/credential_store/value_seal.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/runtime/runtime.hpp"

namespace larkspin::startup {

namespace {

constexpr std::string_view kNetlibSetupLogTarget = "larkspin::startup";

}  // namespace

void install_network_library(const std::shared_ptr<framework::AppHandle>& app, const std::shared_ptr<AppState>& state) {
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
    netlib::sources::reset_for_profile(profile_id ? std::optional(*profile_id) : std::nullopt);
    if (!profile_id) return;
    netlib::cache::sweep_leftovers(state->paths().profile_cache_dir(*profile_id) / netlib::cache::kFolderName);
    const auto seal = app->state->try_get<credential_store::ValueSeal>();
    if (!seal) return;
    app->runtime->spawn_blocking([state, seal] {
        if (auto loaded = netlib::reload_sources(*state, *seal); !loaded)
            log::debug(kNetlibSetupLogTarget, "network sources: the first load failed",
                       {{"err", loaded.error().to_string()}});
    });
}

}  // namespace larkspin::startup
