#include "app/startup/setup.hpp"

#include "app/db/backup_prompt.hpp"
#include "app/db/pre_migration_backup.hpp"
#include "app/paths.hpp"
#include "app/state/app_state.hpp"
#include "app/tasks/registry.hpp"
#include "core/log/log.hpp"
#include "platform/context/app_context.hpp"

namespace larkspin::startup {

tl::expected<void, AppError> setup(const std::shared_ptr<framework::AppHandle>& app) {
    auto root = paths::startup_data_root(app->context->config.identifier);
    if (!root) return tl::unexpected(root.error());
    auto state = AppState::build(AppPaths::create(*root, std::nullopt));
    if (!state) {
        const auto& e = state.error();
        if (e.as<AppError::SchemaFromTheFuture>() || e.as<AppError::SchemaWrittenElsewhere>() ||
            e.as<AppError::PreMigrationBackupDeclined>()) {
            log::error("larkspin::startup::fatal", "fatal startup error, exiting", {{"err", e.to_string()}});
        }
        return tl::unexpected(state.error());
    }

    app->state->manage(TaskRegistry::create(app));
    app->state->manage(*state);
    // Databases opened from now on (profile switch, creation, import) ask here.
    pre_migration_backup::install_prompt(backup_prompt::ask_in_window);
    return {};
}

}  // namespace larkspin::startup
