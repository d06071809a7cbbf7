// The import_dropped command.
#include <memory>
#include <string>
#include <vector>

#include "app/commands/caller_path.hpp"
#include "app/commands/import/import_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/drop_import/target_dir.hpp"
#include "app/library/libraries/drop.hpp"
#include "app/library/libraries/rescan.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

tl::expected<drop_import::DropImportResult, AppError> import_dropped(std::shared_ptr<framework::AppHandle> app,
                                                                     std::shared_ptr<AppState> state,
                                                                     std::int64_t library_id,
                                                                     std::vector<std::string> paths) {
    // A relative path would be read from the program's own working folder, not
    // the caller's: one refuses the whole drop before anything is copied.
    if (auto given = caller_paths("paths", paths); !given) return tl::unexpected(std::move(given.error()));
    return library::import_dropped(*state, app.get(), library_id, paths, drop_import::default_target_dir());
}

}  // namespace

void register_dropped_import_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_blocking_command("import_dropped", import_dropped, app_param, inject<AppState>("state"),
                                     arg<std::int64_t>("libraryId"), arg<std::vector<std::string>>("paths")));
}

}  // namespace larkspin::commands
