// Thumbnail regeneration.
#include "app/commands/thumbnail/thumbnail_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/maintenance/artwork_maintenance.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

// Passes the app handle and the state to the maintenance module, which regenerates the thumbnails
// and answers with an unsigned number or an error. It is registered as a blocking command, so the
// work stays on the blocking pool.
tl::expected<std::uint32_t, AppError> regenerate_thumbnails(std::shared_ptr<framework::AppHandle> app,
                                                            std::shared_ptr<AppState> state) {
    return maintenance::regenerate_thumbnails(*app, *state);
}


}  // namespace

void register_artwork_maintenance_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_blocking_command("regenerate_thumbnails", regenerate_thumbnails, app_param, inject<AppState>("state")));
}

}  // namespace larkspin::commands
