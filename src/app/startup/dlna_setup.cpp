/*
 * Ties the media server to the application's lifetime: the handle is made and registered first,
 * then a boot step decides from the stored settings whether it starts. The worker callback and the
 * boot task hold weak pointers, so neither keeps the state alive at exit.
 */
#include "app/startup/dlna_setup.hpp"

#include "app/dlna/config/dlna_settings.hpp"
#include "app/dlna/server/dlna_worker.hpp"
#include "app/dlna/server/profile_resources.hpp"
#include "app/state/app_state.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::startup {

namespace {

constexpr std::string_view kDlnaSetupLogTarget = "larkspin_lib::startup::setup";

// Starts the server when the stored settings enable it.
void dlna_boot(AppState& state, dlna::DlnaHandle& handle) {
    auto config = dlna::config::load(state.app_pool());
    if (!config) {
        log::warn(kDlnaSetupLogTarget, "DLNA config load failed", {{"err", AppError(config.error()).to_string()}});
        return;
    }
    // Checked before the resources are gathered, so a server that is switched off cannot log a
    // resource failure.
    if (!config->enabled) return;
    auto resources = dlna::resources(state);
    if (!resources) {
        log::warn(kDlnaSetupLogTarget, "DLNA boot resources unavailable", {{"err", resources.error().to_string()}});
        return;
    }
    handle.start(*config, std::move(*resources));
}

}  // namespace

void install_dlna_server(const framework::AppHandle& app, const std::shared_ptr<AppState>& state) {
    // From here on `app.state` and `state` must both be set; neither is checked.
    const std::weak_ptr<AppState> weak_state = state;
    // The callback returns false when the state is gone, and otherwise what `post` returns.
    auto handle = dlna::DlnaHandle::start_worker([weak_state](std::function<void()> job) {
        const auto owner = weak_state.lock();
        return owner && owner->dlna_worker().post(std::move(job));
    });
    app.state->manage(handle);
    if (!app.runtime) {
        dlna_boot(*state, *handle);
        return;
    }
    // The boot reads the settings and the profile: a task of its own, so that
    // the start-up goes on at once.
    app.runtime->spawn_blocking([weak_state, weak_handle = std::weak_ptr<dlna::DlnaHandle>(handle)] {
        // Both are locked for the length of the boot; if either is gone, the task ends without a
        // start.
        const auto owner = weak_state.lock();
        const auto boot = weak_handle.lock();
        if (owner && boot) dlna_boot(*owner, *boot);
    });
}

void stop_dlna_server(const framework::AppHandle& app) {
    if (!app.state) return;
    if (auto handle = app.state->try_get<dlna::DlnaHandle>()) handle->shut_down();
}

}  // namespace larkspin::startup
