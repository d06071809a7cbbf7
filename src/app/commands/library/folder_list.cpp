// The list_library_folders command.
#include <memory>

#include "app/commands/library/library_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/library/libraries/folders.hpp"
#include "app/library/libraries/remove.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

tl::expected<std::vector<LibraryFolder>, AppError> list_library_folders(std::shared_ptr<AppState> state,
                                                                        std::int64_t library_id) {
    return library::list_library_folders(*state, library_id);
}

}  // namespace

void register_library_folder_list_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_blocking_command("list_library_folders", list_library_folders, inject<AppState>("state"),
                                     arg<std::int64_t>("libraryId")));
}

}  // namespace larkspin::commands
