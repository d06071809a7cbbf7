// The open_data_folder command.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/base/shell.hpp"
#include "app/commands/folder/folder_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

// Whether the profile exists is not checked: a missing folder fails to open.
tl::expected<void, AppError> open_data_folder(std::shared_ptr<AppState> state, std::optional<std::int64_t> profile_id) {
    // The test is for presence, not for a nonzero value: a missing id selects the data root, 3
    // selects profile 3's folder, and 0 still counts as a profile id.
    const auto folder = profile_id ? state->paths().profile_dir(*profile_id) : state->paths().data_root();
    // The opener's message is prefixed with the failing step, so the caller can tell where the
    // error arose.
    if (auto opened = shell::open_path(folder); !opened) {
        return tl::unexpected(AppError::other("open_path: " + opened.error()));
    }
    return {};
}

}  // namespace

void register_data_folder_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Opening goes through the desktop shell, so it runs on the blocking pool. The optional arg
    // type is what lets a caller leave profileId out.
    table.add(async_blocking_command("open_data_folder", open_data_folder, inject<AppState>("state"),
                                     arg<std::optional<std::int64_t>>("profileId")));
}

}  // namespace larkspin::commands
