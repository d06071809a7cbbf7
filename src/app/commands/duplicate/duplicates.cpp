// Finding files with identical content.
#include <memory>
#include <vector>

#include "app/commands/duplicate/duplicate_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/library/duplicates/find.hpp"
#include "app/library/duplicates/move_to_trash.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

namespace duplicates = library::duplicates;

tl::expected<std::vector<duplicates::DuplicateGroup>, AppError> find_duplicates(std::shared_ptr<AppState> state) {
    return duplicates::find_duplicates(*state);
}


}  // namespace

void register_duplicate_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Hashing whole files and profile database statements: blocking pool.
    table.add(async_blocking_command("find_duplicates", find_duplicates, inject<AppState>("state")));
}

}  // namespace larkspin::commands
