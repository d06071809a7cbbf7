// Importing playlists from files and Deezer: the calls read files and match whole
// libraries, so they run on the blocking pool.
#include "app/commands/import/import_commands.hpp"
#include "app/commands/caller_path.hpp"

#include <cstdint>
#include <memory>
#include <string>

#include "app/dispatch/command_builder.hpp"
#include "app/playlists/import/deezer_import.hpp"
#include "app/playlists/import/import_entries.hpp"
#include "app/playlists/import/placeholder_list.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {
namespace {

// Imports a playlist from a local file or from a Deezer link, handing both to the playlists
// module; only the file import checks its argument first, and a refused path is returned as the
// error without an import being tried.
auto import_playlist_file(std::shared_ptr<AppState> state, std::string source_path) {
    return caller_path("sourcePath", source_path).and_then([&](const std::filesystem::path& source) {
        // The path produced by caller_path is what gets imported here, not the source_path text it
        // was made from.
        return playlists::import_playlist_file(*state, source);
    });
}
auto import_playlist_deezer(std::shared_ptr<AppState> state, std::string link) {
    // A link is not a file path, so it skips caller_path and goes on exactly as given.
    return playlists::import_playlist_deezer(*state, link);
}

}  // namespace

void register_playlist_import_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    table.add(async_blocking_command("import_playlist_file", import_playlist_file, state, arg<std::string>("sourcePath")));
    table.add(async_blocking_command("import_playlist_deezer", import_playlist_deezer, state, arg<std::string>("link")));
}

}  // namespace larkspin::commands
