// The automatic-backup settings and a backup run on request.
#include "app/commands/backup/backup_commands.hpp"
#include "app/commands/caller_path.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/maintenance/backup_config.hpp"
#include "app/maintenance/backup_run.hpp"
#include "app/maintenance/backup_signal.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

// Reads and stores the backup settings and runs a backup on request. The settings are the link
// between the commands: set_backup_config saves them through the backup module, and run_backup_now
// reads them back from the state instead of taking its own. A run therefore follows the last saved
// settings.
tl::expected<backup::BackupConfig, AppError> get_backup_config(std::shared_ptr<AppState> state,
                                                              std::shared_ptr<framework::AppHandle>) {
    return backup::read_config(*state);
}

tl::expected<void, AppError> set_backup_config(std::shared_ptr<AppState> state,
                                               std::shared_ptr<backup::BackupSignal> signal,
                                               backup::BackupConfigInput input) {
    // The empty text selects the default folder; any other is where every later run writes.
    if (!input.folder.empty()) {
        // Only the verdict is used; the input goes on with its original text. Checking before
        // set_config means a refused folder leaves the saved settings as they were.
        if (auto folder = caller_path("folder", input.folder); !folder) return tl::unexpected(std::move(folder.error()));
    }
    return backup::set_config(*state, *signal, input);
}

// Runs whatever "enabled" says; emits nothing and leaves the schedule alone.
tl::expected<backup::BackupRunSummary, AppError> run_backup_now(std::shared_ptr<AppState> state,
                                                               std::shared_ptr<framework::AppHandle> app) {
    // Read afresh for each run, so a change saved just before applies. If the read fails, its
    // error is returned and no backup starts.
    auto config = backup::read_config(*state);
    if (!config) return tl::unexpected(config.error());
    return backup::run(*app, *state, *config);
}

}  // namespace

void register_backup_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_blocking_command("get_backup_config", get_backup_config, inject<AppState>("state"), app_param));
    // The signal is injected under the name "backup" and handed to set_config along with the new
    // settings.
    table.add(async_blocking_command("set_backup_config", set_backup_config, inject<AppState>("state"),
                                     inject<backup::BackupSignal>("backup"), arg<backup::BackupConfigInput>("input")));
    table.add(async_blocking_command("run_backup_now", run_backup_now, inject<AppState>("state"), app_param));
}

}  // namespace larkspin::commands
