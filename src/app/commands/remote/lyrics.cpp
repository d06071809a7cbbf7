// The fetch_remote_lyrics command.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/commands/remote/remote_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/lyrics/companion_lyrics.hpp"
#include "app/lyrics/outside_lyrics.hpp"
#include "app/lyrics/radio_lyrics.hpp"
#include "app/lyrics/services.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"

namespace larkspin::commands {

namespace {

using OptionalLyrics = tl::expected<std::optional<lyrics::LyricsResult>, AppError>;

// Looks up lyrics for a companion-server track by passing the injected state, lyrics services and
// companion access, with the five values sent by the interface, to the lyrics library. The answer
// is a plain optional, so this command has no error of its own to report.
std::optional<lyrics::LyricsResult> fetch_remote_lyrics(std::shared_ptr<AppState> state,
                                                        std::shared_ptr<lyrics::LyricsServices> services,
                                                        std::shared_ptr<lyrics::CompanionLyricsAccess> access,
                                                        std::string remote_track_id, std::string artist,
                                                        std::string title, std::int64_t duration_ms,
                                                        std::int64_t track_id) {
    // Without a usable profile pool the lookup still runs and gets a null pool instead of an
    // error. The local stays alive until the lookup returns, because only a raw pointer out of it
    // is passed on.
    auto pool = state->profile_pool();
    return lyrics::remote_lyrics::fetch_remote_lyrics(*services, *access, pool ? pool->pool.get() : nullptr,
                                                      remote_track_id, artist, title, duration_ms, track_id);
}

}  // namespace

void register_remote_lyrics_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // The injected values and arguments stand in the order of the function's parameters.
    // durationMs and trackId have the same type, as do artist and title, so a swapped pair would
    // still compile.
    table.add(async_blocking_command("fetch_remote_lyrics", fetch_remote_lyrics, inject<AppState>("state"),
                                     inject<lyrics::LyricsServices>("lyrics_services"),
                                     inject<lyrics::CompanionLyricsAccess>("companion"),
                                     arg<std::string>("remoteTrackId"), arg<std::string>("artist"),
                                     arg<std::string>("title"), arg<std::int64_t>("durationMs"),
                                     arg<std::int64_t>("trackId")));
}

}  // namespace larkspin::commands
