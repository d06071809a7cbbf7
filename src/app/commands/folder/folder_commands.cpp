// The folder view's commands: thin layers over the library module. The
// statements and thumbnail checks block, so every command runs on the blocking
// pool.
#include "app/commands/folder/folder_commands.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/dispatch/command_builder.hpp"
#include "app/library/folders/folder_browse.hpp"
#include "app/library/folders/folder_tracks.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

using FolderOptId = std::optional<std::int64_t>;
using FolderOptText = std::optional<std::string>;

// Forwards folder queries to library::folders: each wrapper dereferences the injected AppState and
// passes the caller's arguments on. register_folder_commands ties every wrapper to a command name
// and to a list of argument descriptors, which has to follow the wrapper's parameters in order and
// type. The wrappers hold no state and add no error handling, and their return types are deduced
// from the library calls. An absent libraryId travels on as an empty optional, so its meaning is
// settled in the library.
auto list_folders(std::shared_ptr<AppState> state, FolderOptId library_id) {
    return library::folders::list_folders(*state, library_id);
}
auto browse_folders(std::shared_ptr<AppState> state, FolderOptId library_id, std::string path) {
    return library::folders::browse_folders(*state, library_id, path);
}
auto list_folder_tracks(std::shared_ptr<AppState> state, FolderOptId library_id, std::string path,
                                   std::optional<bool> recursive, FolderOptText order_by, FolderOptText direction) {
    // An omitted recursive flag becomes false here, so the library gets a plain bool. order_by and
    // direction stay optional, which leaves their absence for the library to handle.
    return library::folders::list_folder_tracks(*state, library_id, path, recursive.value_or(false), order_by,
                                                direction);
}
auto folder_track_ids(std::shared_ptr<AppState> state, FolderOptId library_id, std::string path) {
    return library::folders::folder_track_ids(*state, library_id, path);
}

}  // namespace

void register_folder_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    table.add(async_blocking_command("list_folders", list_folders, state, arg<FolderOptId>("libraryId")));
    table.add(async_blocking_command("browse_folders", browse_folders, state,
                                     arg<FolderOptId>("libraryId"), arg<std::string>("path")));
    // orderBy and direction have the same type, so swapping these two descriptors would still
    // compile and hand each text to the other's parameter.
    table.add(async_blocking_command("list_folder_tracks", list_folder_tracks, state,
                                     arg<FolderOptId>("libraryId"), arg<std::string>("path"),
                                     arg<std::optional<bool>>("recursive"), arg<FolderOptText>("orderBy"),
                                     arg<FolderOptText>("direction")));
    table.add(async_blocking_command("folder_track_ids", folder_track_ids, state,
                                     arg<FolderOptId>("libraryId"), arg<std::string>("path")));
}

}  // namespace larkspin::commands
