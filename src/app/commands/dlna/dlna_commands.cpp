// Reading and saving the media server's settings, its status and its root titles.
#include "app/commands/dlna/dlna_commands.hpp"

#include <memory>

#include "app/dispatch/command_builder.hpp"
#include "app/dlna/config/dlna_settings.hpp"
#include "app/dlna/dlna_records.hpp"
#include "app/dlna/server/dlna_worker.hpp"
#include "app/dlna/server/profile_resources.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

using dlna::DlnaHandle;

dlna::DlnaStatus dlna_get_status(std::shared_ptr<DlnaHandle> dlna) { return dlna->status(); }

tl::expected<dlna::DlnaConfig, AppError> dlna_get_config(std::shared_ptr<AppState> state) {
    auto loaded = dlna::config::load(state->app_pool());
    if (!loaded) return tl::unexpected(AppError(loaded.error()));
    return *loaded;
}

// Saves first; a server that then fails to bind is no failure of the command:
// the status answered says so. With the switch on and no active profile the
// settings stay saved and the server is left as it was.
tl::expected<dlna::DlnaStatus, AppError> dlna_set_config(std::shared_ptr<AppState> state,
                                                         std::shared_ptr<DlnaHandle> dlna, dlna::DlnaConfig cfg) {
    if (auto saved = dlna::config::save(state->app_pool(), cfg); !saved) return tl::unexpected(AppError(saved.error()));
    if (cfg.enabled) {
        auto gathered = dlna::resources(*state);
        if (!gathered) return tl::unexpected(gathered.error());
        dlna->start(cfg, std::move(*gathered));
    } else {
        dlna->stop();
    }
    return dlna->status();
}

void dlna_set_labels(std::shared_ptr<DlnaHandle> dlna, dlna::RootLabels labels) { dlna->set_labels(std::move(labels)); }

}  // namespace

void register_dlna_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // These three block on SQLite, the profile slot or the DLNA worker.
    table.add(async_blocking_command("dlna_get_config", dlna_get_config, inject<AppState>("state")));
    table.add(async_blocking_command("dlna_get_status", dlna_get_status, inject<DlnaHandle>("dlna")));
    table.add(async_blocking_command("dlna_set_config", dlna_set_config, inject<AppState>("state"),
                                     inject<DlnaHandle>("dlna"), arg<dlna::DlnaConfig>("cfg")));
    table.add(sync_command("dlna_set_labels", dlna_set_labels, inject<DlnaHandle>("dlna"),
                           arg<dlna::RootLabels>("labels")));
}

}  // namespace larkspin::commands
