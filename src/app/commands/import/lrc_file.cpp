// The import_lrc_file command.
#include <cstdint>
#include <memory>
#include <string>

#include "app/commands/import/import_commands.hpp"
#include "app/commands/caller_path.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/lyrics/import_lrc.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"

namespace larkspin::commands {

namespace {

// Imports an LRC file for one track: the path is checked first, then the profile pool is obtained,
// and the first failure ends the command with its error.
tl::expected<lyrics::LyricsResult, AppError> import_lrc_file(std::shared_ptr<AppState> state, std::int64_t track_id,
                                                             std::string file_path) {
    if (auto file = caller_path("filePath", file_path); !file) return tl::unexpected(std::move(file.error()));
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    // The pool result is a local that lives until this call returns, which matters because the
    // import works on a reference into it. The file is passed as the original text.
    return lyrics::lyrics_import::import_lrc_file(**pool, track_id, file_path);
}

}  // namespace

void register_lrc_import_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_blocking_command("import_lrc_file", import_lrc_file, inject<AppState>("state"),
                                     arg<std::int64_t>("trackId"), arg<std::string>("filePath")));
}

}  // namespace larkspin::commands
