#include "app/enrichment/pass_task.hpp"

#include <optional>

#include "app/enrichment/engine_control.hpp"
#include "app/enrichment/engine_events.hpp"
#include "app/enrichment/engine_log.hpp"
#include "app/enrichment/engine_settings.hpp"
#include "app/enrichment/pass.hpp"
#include "app/preferences/offline.hpp"
#include "app/scan/folder.hpp"
#include "app/state/app_state.hpp"
#include "core/logging/log.hpp"
#include "platform/runtime/runtime.hpp"

namespace larkspin::enrichment::engine {
namespace {

// Held exactly while a pass holds the engine; its end frees the engine, tells
// the interface and starts the follow-up pass.
class PassGuard {
public:
    explicit PassGuard(const framework::AppHandle& app) : app_(app) {}
    PassGuard(const PassGuard&) = delete;
    PassGuard& operator=(const PassGuard&) = delete;
    ~PassGuard() {
        const bool again = release();
        app_.emit(kEnrichmentChangedEvent, "null");
        if (again) spawn_pass(app_);
    }

private:
    framework::AppHandle app_;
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
    if (!active || !bool_setting(*active->first, kEnabledKey, false)) return std::nullopt;
    return active->second;
}

}  // namespace

void pass_task(const framework::AppHandle& app) {
    const auto state = app.state ? app.state->try_get<AppState>() : nullptr;
    if (!state) return;
    const auto enabled = enabled_profile(*state);
    if (!enabled || offline::is_offline() || !try_begin(true)) return;
    const std::int64_t profile_id = *enabled;

    PassGuard guard(app);
    const auto artwork_folder = state->paths().profile_artwork_dir(profile_id);
    bool library_changed = false;
    {
        const EngineContext context = EngineContext::for_pass(app, profile_id);
        auto passed = run_pass(context, artwork_folder, library_changed);
        if (library_changed) refresh_smart_playlists(context);
        if (!passed) log::warn(kEngineLogTarget, "enrichment pass failed", {{"err", passed.error().to_string()}});
    }
}

void spawn_pass(const framework::AppHandle& app) {
    if (!app.runtime) return;
    app.runtime->spawn_blocking([app] { pass_task(app); });
}

}  // namespace larkspin::enrichment::engine
