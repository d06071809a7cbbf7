// Reading and saving the MPD server's settings, and its status.
#include "app/commands/mpd/mpd_commands.hpp"

#include <memory>

#include "app/dispatch/command_builder.hpp"
#include "app/mpd/config/mpd_settings.hpp"
#include "app/mpd/mpd_records.hpp"
#include "app/mpd/server/mpd_worker.hpp"
#include "core/db/pool.hpp"
#include "app/state/app_state.hpp"
#include "platform/credential_store/credential_store.hpp"

namespace larkspin::commands {

namespace {

using credential_store::CredentialStore;

// A password the store holds but cannot give now fails the read with why.
tl::expected<mpd::MpdConfig, AppError> stored_config(db::Pool& app_pool, CredentialStore& credentials) {
    return mpd::config::load(app_pool, credentials).map_error([](mpd::config::LoadError e) {
        return std::move(e.error);
    });
}

tl::expected<mpd::MpdConfigView, AppError> mpd_get_config(std::shared_ptr<AppState> state,
                                                           std::shared_ptr<CredentialStore> credentials) {
    return stored_config(state->app_pool(), *credentials).map(mpd::view_of);
}

// The password a save goes on with: the stored one when the page sends back the
// record it read. A stored password that cannot be read fails the save, which
// then changes nothing.
tl::expected<mpd::MpdConfig, AppError> config_to_save(db::Pool& app_pool, CredentialStore& credentials,
                                                      mpd::MpdConfigChange change) {
    const bool keep = mpd::keeps_stored_password(change);
    mpd::MpdConfig config = std::move(change);
    if (!keep) return config;
    auto stored = stored_config(app_pool, credentials);
    if (!stored) return tl::unexpected(stored.error());
    config.password = std::move(stored->password);
    return config;
}

mpd::MpdStatus mpd_get_status(std::shared_ptr<mpd::MpdHandle> mpd) { return mpd->status(); }

// Saves first: a failed save leaves the settings and the server as they were.
// A server that then fails to bind is not a failure of the command: the status
// answered says so.
tl::expected<mpd::MpdStatus, AppError> mpd_set_config(std::shared_ptr<AppState> state,
                                                         std::shared_ptr<CredentialStore> credentials,
                                                         std::shared_ptr<mpd::MpdHandle> mpd,
                                                         mpd::MpdConfigChange change,
                                                         std::shared_ptr<framework::AppHandle> app) {
    auto cfg_to_save = config_to_save(state->app_pool(), *credentials, std::move(change));
    if (!cfg_to_save) return tl::unexpected(cfg_to_save.error());
    const mpd::MpdConfig& cfg = *cfg_to_save;
    if (auto saved = mpd::config::save(state->app_pool(), *credentials, cfg); !saved) {
        return tl::unexpected(saved.error());
    }
    if (cfg.enabled && app) mpd->start(*app, cfg);
    else mpd->stop();
    return mpd->status();
}

}  // namespace

void register_mpd_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Each blocks on SQLite, the credential file or the MPD worker.
    table.add(async_blocking_command("mpd_get_config", mpd_get_config, inject<AppState>("state"),
                                     inject<CredentialStore>("credentials")));
    table.add(async_blocking_command("mpd_get_status", mpd_get_status, inject<mpd::MpdHandle>("mpd")));
    table.add(async_blocking_command("mpd_set_config", mpd_set_config, inject<AppState>("state"),
                                     inject<CredentialStore>("credentials"), inject<mpd::MpdHandle>("mpd"),
                                     arg<mpd::MpdConfigChange>("cfg"), app_param));
}

}  // namespace larkspin::commands
