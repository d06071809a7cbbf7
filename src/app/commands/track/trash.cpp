// The move_tracks_to_trash command.
#include <memory>
#include <vector>

#include "app/commands/track/track_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/library/duplicates/find.hpp"
#include "app/library/duplicates/move_to_trash.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"

namespace larkspin::commands {

namespace {

namespace duplicates = library::duplicates;

// The app handle comes first here, while the library call below takes the state first. The
// registration follows this signature, not the library's.
tl::expected<duplicates::TrashResult, AppError> move_tracks_to_trash(std::shared_ptr<framework::AppHandle> app,
                                                                     std::shared_ptr<AppState> state,
                                                                     std::shared_ptr<audio::AudioEngine> engine,
                                                                     std::vector<duplicates::TrashGroup> groups) {
    // The library gets the engine's state handle and not the engine itself. The engine is
    // dereferenced to obtain it, so this command needs a non-null engine, and that holds even when
    // the group list is empty.
    return duplicates::move_tracks_to_trash(*state, app.get(), engine->state_handle(), groups);
}

}  // namespace

void register_track_trash_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // The groups are read as a whole from one "groups" argument and passed on in a single call.
    table.add(async_blocking_command("move_tracks_to_trash", move_tracks_to_trash, app_param, inject<AppState>("state"),
                                     inject<audio::AudioEngine>("engine"),
                                     arg<std::vector<duplicates::TrashGroup>>("groups")));
}

}  // namespace larkspin::commands
