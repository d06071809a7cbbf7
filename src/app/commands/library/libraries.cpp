// Creating, editing, listing and deleting libraries.
#include <memory>

#include "app/commands/library/library_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/library/libraries/library_edit.hpp"
#include "app/library/libraries/remove.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

tl::expected<LibrarySummary, AppError> create_library(std::shared_ptr<AppState> state, library::CreateLibraryInput input) {
    return library::create_library(*state, std::move(input));
}

tl::expected<void, AppError> update_library(std::shared_ptr<AppState> state, std::int64_t library_id,
                                            library::UpdateLibraryInput input) {
    return library::update_library(*state, library_id, std::move(input));
}

tl::expected<std::vector<LibrarySummary>, AppError> list_libraries(std::shared_ptr<AppState> state) {
    return library::list_libraries(*state);
}

tl::expected<void, AppError> delete_library(std::shared_ptr<framework::AppHandle> app, std::shared_ptr<AppState> state,
                                            std::int64_t library_id) {
    return library::delete_library(*state, app.get(), library_id);
}

}  // namespace

void register_library_edit_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Profile database statements: blocking pool.
    table.add(async_blocking_command("create_library", create_library, inject<AppState>("state"),
                                     arg<library::CreateLibraryInput>("input")));
    table.add(async_blocking_command("update_library", update_library, inject<AppState>("state"),
                                     arg<std::int64_t>("libraryId"), arg<library::UpdateLibraryInput>("input")));
    table.add(async_blocking_command("list_libraries", list_libraries, inject<AppState>("state")));
    table.add(async_blocking_command("delete_library", delete_library, app_param, inject<AppState>("state"),
                                     arg<std::int64_t>("libraryId")));
}

}  // namespace larkspin::commands
