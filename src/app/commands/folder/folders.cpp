// Library folders: adding, watching, counting their plays, removing.
#include <memory>

#include "app/commands/caller_path.hpp"
#include "app/commands/folder/folder_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/library/libraries/folders.hpp"
#include "app/library/libraries/remove.hpp"
#include "app/state/app_state.hpp"
#include "app/watcher/folder_watcher.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::commands {

namespace {

// Manages a library's folders by forwarding to the library module once each command's own
// precondition holds. Adding a folder first checks the form of the path, and removing one first
// obtains the profile pool; a failure at either step is returned before the library is called.
// Switching the watch and removing a folder also pass the shared FolderWatcher along with the
// database access. register_library_folder_commands supplies the shared objects by injection and
// the ids, path and flag as named arguments.
tl::expected<std::int64_t, AppError> add_folder_to_library(std::shared_ptr<AppState> state, std::int64_t library_id,
                                                           std::string path) {
    // An empty path and a network location keep the library's own answers; any
    // other folder is stored as given, so it must not depend on the program's
    // working folder.
    if (!text::trim_white_space(path).empty() && !netlib_uri::is_network_uri(path)) {
        // Only the verdict of caller_path is used: its value is dropped and the library receives
        // the original text. A path of two spaces trims to empty, so the condition above stops
        // there and this check is skipped.
        if (auto folder = caller_path("path", path); !folder) return tl::unexpected(std::move(folder.error()));
    }
    return library::add_folder_to_library(*state, library_id, path);
}


tl::expected<void, AppError> set_folder_watched(std::shared_ptr<AppState> state,
                                                std::shared_ptr<watcher::FolderWatcher> watcher, std::int64_t folder_id,
                                                bool enable) {
    // The library takes plain references; the shared_ptr parameters keep the state and the watcher
    // alive until the call returns.
    return library::set_folder_watched(*state, *watcher, folder_id, enable);
}

tl::expected<std::int64_t, AppError> count_folder_play_events(std::shared_ptr<AppState> state, std::int64_t folder_id) {
    return library::count_folder_play_events(*state, folder_id);
}

tl::expected<void, AppError> remove_folder_from_library(std::shared_ptr<framework::AppHandle> app,
                                                        std::shared_ptr<AppState> state,
                                                        std::shared_ptr<watcher::FolderWatcher> watcher,
                                                        std::int64_t folder_id) {
    // The result stays in a local because the removal below borrows the pool through it. Without a
    // pool the command ends here, with the folder and its watch untouched.
    auto leased = state->profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    // The first star unwraps the expected, the second reaches the pool behind the handle it holds;
    // both rely on the error check above.
    return library::remove_folder(folder_id, app.get(), *watcher, **leased);
}

}  // namespace

void register_library_folder_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Profile database statements and the watcher's notifier set-up: blocking pool.
    table.add(async_blocking_command("add_folder_to_library", add_folder_to_library, inject<AppState>("state"),
                                     arg<std::int64_t>("libraryId"), arg<std::string>("path")));
    table.add(async_blocking_command("set_folder_watched", set_folder_watched, inject<AppState>("state"),
                                     inject<watcher::FolderWatcher>("watcher"), arg<std::int64_t>("folderId"),
                                     arg<bool>("enable")));
    table.add(async_blocking_command("count_folder_play_events", count_folder_play_events, inject<AppState>("state"),
                                     arg<std::int64_t>("folderId")));
    // app_param comes first because the function takes the AppHandle ahead of the injected state
    // and watcher; folderId is the only named argument.
    table.add(async_blocking_command("remove_folder_from_library", remove_folder_from_library, app_param,
                                     inject<AppState>("state"), inject<watcher::FolderWatcher>("watcher"),
                                     arg<std::int64_t>("folderId")));
}

}  // namespace larkspin::commands
