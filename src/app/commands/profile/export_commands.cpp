// Exporting a profile to an archive the user names.
#include "app/commands/profile/profile_commands.hpp"
#include "app/commands/caller_path.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/profiles/archive/export.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

// Checks the target path a caller named and, if it is accepted, writes the profile archive there.
// An absent profile id is handed on as an empty optional for the export code to interpret.
tl::expected<void, AppError> export_profile(std::shared_ptr<AppState> state, std::optional<std::int64_t> profile_id,
                                            std::string target_path) {
    // and_then runs the export only on an accepted path; otherwise the path error becomes the
    // command's result and no export starts.
    return caller_path("targetPath", target_path).and_then([&](const std::filesystem::path& target) {
        return profiles::archive::export_profile(*state, profile_id, target);
    });
}

}  // namespace

void register_profile_export_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_blocking_command("export_profile", export_profile, inject<AppState>("state"),
                                     arg<std::optional<std::int64_t>>("profileId"), arg<std::string>("targetPath")));
}

}  // namespace larkspin::commands
