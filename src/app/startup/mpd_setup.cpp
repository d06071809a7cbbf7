#include "app/startup/mpd_setup.hpp"

#include <memory>
#include <mutex>
#include <utility>

#include "app/mpd/config/mpd_settings.hpp"
#include "app/mpd/server/mpd_worker.hpp"
#include "app/state/app_state.hpp"
#include "core/logging/log.hpp"
#include "platform/credential_store/credential_store.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::startup {

namespace {

constexpr std::string_view kMpdSetupLogTarget = "larkspin_lib::startup::setup";

// The start of the stored server that start-up owes. While the password is in a
// keyring that cannot give it (locked, or not on the bus yet), the server stays
// stopped: it must not come up without the password it has. Each change of the
// keyring tries again, until the settings are read or a save of the settings
// has started or stopped the server meanwhile. One attempt at a time, on any thread.
class OwedMpdStart {
public:
    OwedMpdStart(std::weak_ptr<framework::AppHandle> app, std::weak_ptr<AppState> state)
        : app_(std::move(app)), state_(std::move(state)) {}

    // True when the start still waits for the keyring; nothing once it is made
    // or given up. `credentials` is passed
    // by whoever calls (start-up, or the store's own listener), never held: a
    // store kept alive here would be destroyed on its own watch thread.
    bool attempt(credential_store::CredentialStore& credentials) {
        std::lock_guard lock(mutex_);
        if (!owed_) return false;
        const auto app = app_.lock();
        const auto state = state_.lock();
        const auto handle = app ? app->state->try_get<mpd::MpdHandle>() : nullptr;
        if (!app || !state || !handle) return owed_ = false;
        if (!first_ && saved_meanwhile(*handle)) return owed_ = false;
        auto config = mpd::config::load(state->app_pool(), credentials);
        if (!config) return failed(config.error());
        owed_ = false;
        if (!first_) log::info(kMpdSetupLogTarget, "MPD settings read once the keyring gave the password");
        if (config->enabled) handle->start(*app, *config);
        return false;
    }

private:
    // A save starts or stops the server itself; the status then reads it.
    static bool saved_meanwhile(mpd::MpdHandle& handle) {
        const auto status = handle.status();
        return status.enabled || status.running;
    }

    bool failed(const mpd::config::LoadError& e) {
        const bool first = std::exchange(first_, false);
        if (first) log::warn(kMpdSetupLogTarget, "MPD config load failed", {{"err", e.error.to_string()}});
        if (!e.password_unreadable) return owed_ = false;
        if (first)
            log::info(kMpdSetupLogTarget, "MPD server stays stopped until the keyring gives its password");
        else
            log::debug(kMpdSetupLogTarget, "MPD server still waits for the keyring", {{"err", e.error.to_string()}});
        return true;
    }

    std::weak_ptr<framework::AppHandle> app_;
    std::weak_ptr<AppState> state_;
    std::mutex mutex_;
    bool owed_ = true;   // under mutex_
    bool first_ = true;  // under mutex_
};

}  // namespace

void install_mpd_server(const std::shared_ptr<framework::AppHandle>& app, const std::shared_ptr<AppState>& state) {
    const std::weak_ptr<AppState> weak_state = state;
    app->state->manage(mpd::MpdHandle::start_worker([weak_state](std::function<void()> job) {
        const auto owner = weak_state.lock();
        return owner && owner->mpd_worker().post(std::move(job));
    }));
    mpd_boot(app, state);
}

void mpd_boot(const std::shared_ptr<framework::AppHandle>& app, const std::shared_ptr<AppState>& state) {
    const auto credentials = app->state->try_get<credential_store::CredentialStore>();
    if (!credentials) return;
    auto start = std::make_shared<OwedMpdStart>(app, state);
    // Listening first: a keyring that changes during the first attempt is not missed.
    credentials->on_keyring_change([start, store = credentials.get()] { (void)start->attempt(*store); });
    if (!app->runtime) {
        (void)start->attempt(*credentials);
        return;
    }
    // The settings read may wait for the keyring's unlock prompt: a task of its
    // own, so that the start-up goes on at once.
    app->runtime->spawn_blocking([start, weak = std::weak_ptr<credential_store::CredentialStore>(credentials)] {
        if (const auto store = weak.lock()) (void)start->attempt(*store);
    });
}

void stop_mpd_server(const framework::AppHandle& app) {
    if (!app.state) return;
    if (auto handle = app.state->try_get<mpd::MpdHandle>()) handle->shut_down();
}

}  // namespace larkspin::startup
