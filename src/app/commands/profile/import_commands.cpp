// Looking into a profile archive before importing it.
#include "app/commands/profile/profile_commands.hpp"
#include "app/commands/caller_path.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/profiles/archive/preview.hpp"

namespace larkspin::commands {

namespace {

// Validates the caller's archive path and then returns a preview of that archive, without touching
// the application state. A rejected path ends the command before the archive code runs.
tl::expected<profiles::archive::ArchivePreview, AppError> preview_profile_archive(std::string source_path) {
    if (auto source = caller_path("sourcePath", source_path); !source) return tl::unexpected(std::move(source.error()));
    return profiles::archive::preview_profile_archive(source_path);
}


}  // namespace

void register_profile_import_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // The path is the sole argument: no state is injected, so a preview needs no active profile.
    table.add(async_blocking_command("preview_profile_archive", preview_profile_archive, arg<std::string>("sourcePath")));
}

}  // namespace larkspin::commands
