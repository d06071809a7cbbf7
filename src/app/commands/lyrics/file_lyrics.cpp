// The fetch_file_lyrics command.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/commands/lyrics/lyrics_commands.hpp"
#include "app/commands/caller_path.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/external_playback/services.hpp"
#include "app/lyrics/companion_lyrics.hpp"
#include "app/lyrics/outside_lyrics.hpp"
#include "app/lyrics/radio_lyrics.hpp"
#include "app/lyrics/services.hpp"
#include "app/state/app_state.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/db/pool.hpp"

namespace larkspin::commands {

namespace {

using OptionalLyrics = tl::expected<std::optional<lyrics::LyricsResult>, AppError>;

// Checks the path first, then the profile, and only then starts the lookup, so a refused path is
// reported even when no profile is available.
OptionalLyrics fetch_file_lyrics(std::shared_ptr<AppState> state, std::shared_ptr<lyrics::LyricsServices> services,
                                 std::shared_ptr<external_playback::Services> external, std::string path,
                                 std::string artist, std::string title, std::int64_t track_id) {
    // A file played from a network share is named by its network location.
    if (!netlib_uri::is_network_uri(path)) {
        // Only paths that are not network locations go through this check, since a network
        // location is not a local file path. The check serves as a gate: its error ends the
        // command, while the lookup below receives the path as the caller gave it.
        if (auto file = caller_path("path", path); !file) return tl::unexpected(std::move(file.error()));
    }
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    // The lookup borrows the services, the pool and the raw files pointer. The shared pointers and
    // the pool held by this function keep them alive until it returns.
    return lyrics::file_lyrics::fetch_file_lyrics(*services, **pool, external->files.get(), path, artist, title,
                                                  track_id);
}

}  // namespace

void register_file_lyrics_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Path, artist and title are all strings, so their order here must follow the handler's
    // parameters; the compiler would not notice a swap.
    table.add(async_blocking_command("fetch_file_lyrics", fetch_file_lyrics, inject<AppState>("state"),
                                     inject<lyrics::LyricsServices>("lyrics_services"),
                                     inject<external_playback::Services>("external"), arg<std::string>("path"),
                                     arg<std::string>("artist"), arg<std::string>("title"),
                                     arg<std::int64_t>("trackId")));
}

}  // namespace larkspin::commands
