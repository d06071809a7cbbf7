#include "app/commands/profile/switch_followers.hpp"

#include <chrono>
#include <optional>

#include "app/audio/apply_settings.hpp"
#include "app/dlna/server/dlna_worker.hpp"
#include "app/dlna/server/profile_resources.hpp"
#include "app/enrichment/engine_control.hpp"
#include "app/enrichment/pass_task.hpp"
#include "app/netlib/registry.hpp"
#include "app/netlib/reload.hpp"
#include "app/podcast/refresh_schedule.hpp"
#include "app/queue/detached_queues.hpp"
#include "app/scan/background_analysis.hpp"
#include "app/state/app_state.hpp"
#include "app/state/resume_point.hpp"
#include "app/watcher/profile_followers.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/logging/log.hpp"
#include "platform/credential_store/value_seal.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::commands {

namespace {

constexpr std::string_view kSwitchFollowersLogTarget = "larkspin_lib::commands::profile";

// Nothing of the previous profile plays on, and what the exit saves as the
// resume point is no longer a track of that profile. The place that profile
// stood at is saved first, as the exit saves it: coming back to the profile,
// after a restart or not, resumes there rather than at the last periodic save.
void stop_for_switch(AppState& state, audio::AudioEngine& engine) {
    (void)resume_point::save(state);
    (void)engine.send(audio::AudioCmd::Stop{});
    auto& playback = engine.state();
    playback.set_player_state(audio::PlayerState::Idle, std::chrono::steady_clock::now());
    playback.clock_track_id.store(0, std::memory_order_relaxed);
    // The track ids of the profile left mean other tracks, or none, in the next one.
    playback.clear_load();
}

void reload_network_sources(const framework::AppHandle& app, const AppState& state) {
    const auto seal = app.state->try_get<credential_store::ValueSeal>();
    if (!seal || !state.active_profile_id()) return;
    if (auto loaded = netlib::reload_sources(state, *seal); !loaded)
        log::warn(kSwitchFollowersLogTarget, "network sources: reload after a profile switch failed",
                  {{"err", loaded.error().to_string()}});
}

void add_engine_followers(state::ProfileFollowers& followers, AppState& state,
                          const std::shared_ptr<audio::AudioEngine>& engine) {
    if (!engine) return;
    followers.stop_playback = [&state, engine] { stop_for_switch(state, *engine); };
    followers.set_switching = [engine](bool switching) { engine->profile_switching.store(switching); };
    followers.load_sound_settings = [engine](db::Pool& pool) { settings::apply_player_settings(pool, *engine); };
}

}  // namespace

state::ProfileFollowers switch_followers(const std::shared_ptr<framework::AppHandle>& app, AppState& state,
                                         watcher::FolderWatcher& folder_watcher) {
    state::ProfileFollowers followers = watcher::profile_followers(folder_watcher);
    const auto managed = app ? app->state : nullptr;
    const auto engine = managed ? managed->try_get<audio::AudioEngine>() : nullptr;
    add_engine_followers(followers, state, engine);
    const auto queues = managed ? managed->try_get<queue::DetachedQueues>() : nullptr;
    followers.with_swap = [queues, engine] {
        // Whatever these held belonged to the previous profile.
        if (queues) queues->clear_all();
        if (engine) engine->resume_records().clear_deferred_seek();
    };
    followers.point_network_sources = [](std::optional<std::int64_t> profile_id) -> std::function<void()> {
        auto taken = std::make_shared<netlib::sources::TakenSources>(netlib::sources::reserve_for_profile(profile_id));
        return [taken] { netlib::sources::announce_reset(std::move(*taken)); };
    };
    followers.before_retire = [] { enrichment::engine::request_cancel(); };
    // The new profile's podcasts keep their own schedule.
    followers.after_activation = [] { podcast::schedule::wake(); };
    if (!app) return followers;
    followers.follow_services = [app, &state] {
        reload_network_sources(*app, state);
        // A running media server serves the new profile's library from now on.
        if (auto dlna = app->state->try_get<dlna::DlnaHandle>()) dlna::follow_profile_switch(*dlna, state);
    };
    followers.start_background_passes = [app] {
        analysis::spawn_background_analysis(app.get());
        enrichment::engine::spawn_pass(*app);
    };
    return followers;
}

state::ProfileFollowers deactivation_followers(const std::shared_ptr<framework::AppHandle>& app, AppState& state,
                                               watcher::FolderWatcher& folder_watcher) {
    state::ProfileFollowers followers = switch_followers(app, state, folder_watcher);
    followers.stop_playback = {};
    followers.set_switching = {};
    followers.follow_services = {};
    const auto managed = app ? app->state : nullptr;
    const auto queues = managed ? managed->try_get<queue::DetachedQueues>() : nullptr;
    followers.with_swap = [queues] {
        if (queues) queues->clear_all();
    };
    return followers;
}

}  // namespace larkspin::commands
