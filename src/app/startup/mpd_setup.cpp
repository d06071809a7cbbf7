#include "app/startup/mpd_setup.hpp"

#include "app/mpd/config/mpd_settings.hpp"
#include "app/mpd/server/mpd_worker.hpp"
#include "app/state/app_state.hpp"
#include "core/logging/log.hpp"
#include "platform/credential_store/credential_store.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::startup {

namespace {

constexpr std::string_view kMpdSetupLogTarget = "larkspin::startup";

}  // namespace

void install_mpd_server(const framework::AppHandle& app, const std::shared_ptr<AppState>& state) {
    const std::weak_ptr<AppState> weak_state = state;
    app.state->manage(mpd::MpdHandle::start_worker([weak_state](std::function<void()> job) {
        const auto owner = weak_state.lock();
        return owner && owner->mpd_worker().post(std::move(job));
    }));

    const auto credentials = app.state->try_get<credential_store::CredentialStore>();
    if (!credentials) return;
    auto config = mpd::config::load(state->app_pool(), *credentials);
    if (!config) {
        log::warn(kMpdSetupLogTarget, "MPD config load failed", {{"err", config.error().to_string()}});
        return;
    }
    if (config->enabled) app.state->try_get<mpd::MpdHandle>()->start(app, *config);
}

void stop_mpd_server(const framework::AppHandle& app) {
    if (!app.state) return;
    if (auto handle = app.state->try_get<mpd::MpdHandle>()) handle->shut_down();
}

}  // namespace larkspin::startup
