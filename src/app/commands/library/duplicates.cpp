// Finding files with identical content and moving surplus copies to the trash.
#include <memory>
#include <vector>

#include "app/commands/library/library_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/library/duplicates/find.hpp"
#include "app/library/duplicates/move_to_trash.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"

namespace larkspin::commands {

namespace {

namespace duplicates = library::duplicates;

tl::expected<std::vector<duplicates::DuplicateGroup>, AppError> find_duplicates(std::shared_ptr<AppState> state) {
    return duplicates::find_duplicates(*state);
}

tl::expected<duplicates::TrashReport, AppError> move_tracks_to_trash(std::shared_ptr<framework::AppHandle> app,
                                                                     std::shared_ptr<AppState> state,
                                                                     std::shared_ptr<audio::AudioEngine> engine,
                                                                     std::vector<duplicates::TrashGroup> groups) {
    return duplicates::move_tracks_to_trash(*state, app.get(), engine->state_handle(), groups);
}

}  // namespace

namespace library_groups {

void add_duplicate_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Hashing whole files and profile database statements: blocking pool.
    table.add(async_blocking_command("find_duplicates", find_duplicates, inject<AppState>("state")));
    table.add(async_blocking_command("move_tracks_to_trash", move_tracks_to_trash, app_param, inject<AppState>("state"),
                                     inject<audio::AudioEngine>("engine"),
                                     arg<std::vector<duplicates::TrashGroup>>("groups")));
}

}  // namespace library_groups

}  // namespace larkspin::commands
