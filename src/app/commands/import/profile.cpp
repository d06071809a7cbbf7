// The import_profile command.

#include "app/commands/caller_path.hpp"
#include "app/commands/import/import_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/profiles/archive/import.hpp"
#include "app/profiles/archive/preview.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

// Imports a profile from an archive file, once caller_path has accepted the source path, and
// returns the archive module's result.
tl::expected<profiles::archive::ImportedProfile, AppError> import_profile(std::shared_ptr<AppState> state,
                                                                          std::string source_path,
                                                                          std::optional<std::string> name) {
    // A refused path ends the command before the archive module is called. On success the checked
    // path is discarded and source_path goes on as given.
    if (auto source = caller_path("sourcePath", source_path); !source) return tl::unexpected(std::move(source.error()));
    return profiles::archive::import_profile(*state, source_path, name);
}

}  // namespace

void register_profile_archive_import_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // name is optional: when it is left out, the archive module receives an empty optional and
    // settles the name itself.
    table.add(async_blocking_command("import_profile", import_profile, inject<AppState>("state"),
                                     arg<std::string>("sourcePath"), arg<std::optional<std::string>>("name")));
}

}  // namespace larkspin::commands
