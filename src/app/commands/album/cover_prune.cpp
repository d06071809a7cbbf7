// The prune_cached_album_covers command.

#include "app/commands/album/album_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/maintenance/artwork_maintenance.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

// The shared pointer is taken by value, so the state stays alive for as long as the prune runs on
// the reference it is given.
tl::expected<maintenance::AlbumCoverPruneResult, AppError> prune_cached_album_covers(std::shared_ptr<AppState> state) {
    return maintenance::prune_cached_album_covers(*state);
}

}  // namespace

void register_album_cover_prune_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Injected state is the only parameter, so the caller supplies no arguments.
    table.add(async_blocking_command("prune_cached_album_covers", prune_cached_album_covers, inject<AppState>("state")));
}

}  // namespace larkspin::commands
