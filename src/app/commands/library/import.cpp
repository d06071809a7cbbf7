// Rescanning a library.
#include <memory>
#include <string>
#include <vector>

#include "app/commands/library/library_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/drop_import/target_dir.hpp"
#include "app/library/libraries/drop.hpp"
#include "app/library/libraries/rescan.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

tl::expected<scan::RescanResult, AppError> rescan_library(std::shared_ptr<framework::AppHandle> app,
                                                          std::shared_ptr<AppState> state, std::int64_t library_id,
                                                          bool deep) {
    return library::rescan_library(*state, app.get(), library_id, deep);
}


}  // namespace

void register_library_import_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Whole folder scans and file copies: blocking pool.
    table.add(async_blocking_command("rescan_library", rescan_library, app_param, inject<AppState>("state"),
                                     arg<std::int64_t>("libraryId"), arg<bool>("deep")));
}

}  // namespace larkspin::commands
