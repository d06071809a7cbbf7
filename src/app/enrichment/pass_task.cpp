#include "app/enrichment/pass_task.hpp"

#include <memory>
#include <optional>

#include "app/enrichment/engine_control.hpp"
#include "app/enrichment/engine_events.hpp"
#include "app/enrichment/engine_log.hpp"
#include "app/enrichment/engine_settings.hpp"
#include "app/enrichment/pass.hpp"
#include "app/preferences/offline.hpp"
#include "app/preferences/setting_read.hpp"
#include "app/scan/folder.hpp"
#include "app/state/app_state.hpp"
#include "core/logging/log.hpp"
#include "platform/runtime/runtime.hpp"

namespace larkspin::enrichment::engine {
namespace {

// The engine, claimed for one pass from the moment the pass is asked for, not
// from when a pool thread gets to it: a start asked for meanwhile folds into
// its follow-up, and a user stop or a profile switch meanwhile reaches it.
// Dropped while still held (its job never ran: the runtime shut down), it
// frees the engine.
class PassGuard {
public:
    // Only after try_begin answered true.
    PassGuard() = default;
    PassGuard(const PassGuard&) = delete;
    PassGuard& operator=(const PassGuard&) = delete;
    ~PassGuard() {
        if (held_) release();
    }

    // The claimed pass is over (run or not wanted); true when the claim now
    // holds the engine for the follow-up.
    bool pass_ended() {
        held_ = hand_over();
        return held_;
    }

private:
    bool held_ = true;
};

void refresh_smart_playlists(const EngineContext& context) {
    auto repo = profile_repo(context);
    if (!repo || !context.app.state) return;
    const auto hooks = context.app.state->try_get<scan::folder::LibraryChangeHooks>();
    if (hooks && hooks->refresh_later) hooks->refresh_later(**repo, &context.app);
}

// The active profile when its passes are switched on; its lease goes back at
// once (the pass takes its own for every read and write).
std::optional<std::int64_t> enabled_profile(const AppState& state) {
    auto active = state.active_profile();
    if (!active || !preferences::read_switch(*active->first, preferences::setting::enrichment_enabled)) return std::nullopt;
    return active->second;
}

// The setting is read before the engine is asked for, so that a request while
// passes are switched off marks no follow-up of a pass that still runs.
std::shared_ptr<PassGuard> claim_engine(const framework::AppHandle& app) {
    const auto state = app.state ? app.state->try_get<AppState>() : nullptr;
    if (!state || !enabled_profile(*state) || offline::is_offline() || !try_begin(true)) return nullptr;
    return std::make_shared<PassGuard>();
}

// The pass of an active profile that has them switched on, while offline mode
// is off; whether one ran.
bool run_if_wanted(const framework::AppHandle& app) {
    const auto state = app.state ? app.state->try_get<AppState>() : nullptr;
    if (!state) return false;
    const auto enabled = enabled_profile(*state);
    if (!enabled || offline::is_offline()) return false;
    const std::int64_t profile_id = *enabled;

    const auto artwork_folder = state->paths().profile_artwork_dir(profile_id);
    bool library_changed = false;
    const EngineContext context = EngineContext::for_pass(app, profile_id);
    auto passed = run_pass(context, artwork_folder, library_changed);
    if (library_changed) refresh_smart_playlists(context);
    if (!passed) log::warn(kEngineLogTarget, "enrichment pass failed", {{"err", passed.error().to_string()}});
    return true;
}

void spawn_claimed(const framework::AppHandle& app, std::shared_ptr<PassGuard> claim);

// The claimed pass on the calling thread; at its end the engine is freed or goes
// on to the follow-up, and the interface is told.
void run_claimed(const framework::AppHandle& app, std::shared_ptr<PassGuard> claim) {
    const bool ran = run_if_wanted(app);
    const bool again = claim->pass_ended();
    if (ran) app.emit(kEnrichmentChangedEvent, "null");
    if (again) spawn_claimed(app, std::move(claim));
}

void spawn_claimed(const framework::AppHandle& app, std::shared_ptr<PassGuard> claim) {
    if (!app.runtime) return;
    app.runtime->spawn_blocking([app, claim = std::move(claim)] { run_claimed(app, claim); });
}

}  // namespace

void pass_task(const framework::AppHandle& app) {
    if (auto claim = claim_engine(app)) run_claimed(app, std::move(claim));
}

void spawn_pass(const framework::AppHandle& app) {
    if (!app.runtime) return;
    if (auto claim = claim_engine(app)) spawn_claimed(app, std::move(claim));
}

}  // namespace larkspin::enrichment::engine
