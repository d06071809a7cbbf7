// Lyrics of songs without a library track: internet radio, companion-server
// tracks and files opened from outside the library.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/commands/lyrics/lyrics_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/external_playback/services.hpp"
#include "app/lyrics/companion_lyrics.hpp"
#include "app/lyrics/outside_lyrics.hpp"
#include "app/lyrics/radio_lyrics.hpp"
#include "app/lyrics/services.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::commands {

namespace {

using OptionalLyrics = tl::expected<std::optional<lyrics::LyricsResult>, AppError>;

// Both names are needed for a lookup: an artist of " " with a valid title gives an empty,
// successful answer, not an error, even when no profile is available.
OptionalLyrics fetch_radio_lyrics(std::shared_ptr<AppState> state, std::shared_ptr<lyrics::LyricsServices> services,
                                  std::string artist, std::string title, std::int64_t track_id) {
    // A blank name answers nothing without touching the database.
    if (text::trim_white_space(artist).empty() || text::trim_white_space(title).empty())
        return std::optional<lyrics::LyricsResult>{};
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    // The names go on as they came; trimming above served only for the blank test.
    return lyrics::radio::find_radio_lyrics(*services, **pool, artist, title, track_id);
}

// Has no error channel: the caller sees lyrics or nothing. A missing profile does not stop the
// lookup either, unlike in the other two handlers here.
std::optional<lyrics::LyricsResult> fetch_remote_lyrics(std::shared_ptr<AppState> state,
                                                        std::shared_ptr<lyrics::LyricsServices> services,
                                                        std::shared_ptr<lyrics::CompanionLyricsAccess> access,
                                                        std::string remote_track_id, std::string artist,
                                                        std::string title, std::int64_t duration_ms,
                                                        std::int64_t track_id) {
    auto pool = state->profile_pool();
    // Without a profile the lookup gets a null pool and must do without the database. With one, it
    // borrows the raw pointer from the local pool above, which therefore has to live until this
    // call returns.
    return lyrics::remote_lyrics::fetch_remote_lyrics(*services, *access, pool ? pool->pool.get() : nullptr,
                                                      remote_track_id, artist, title, duration_ms, track_id);
}

// Requires an available profile, since the lookup takes the pool by reference and, unlike the
// remote lookup, cannot be given a null one.
OptionalLyrics fetch_file_lyrics(std::shared_ptr<AppState> state, std::shared_ptr<lyrics::LyricsServices> services,
                                 std::shared_ptr<external_playback::Services> external, std::string path,
                                 std::string artist, std::string title, std::int64_t track_id) {
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    // The files pointer is borrowed from the external services, which the shared pointer in the
    // parameters keeps alive during the call.
    return lyrics::file_lyrics::fetch_file_lyrics(*services, **pool, external->files.get(), path, artist, title,
                                                  track_id);
}

}  // namespace

void register_lyrics_lookup_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Database and online services: blocking pool.
    table.add(async_blocking_command("fetch_radio_lyrics", fetch_radio_lyrics, inject<AppState>("state"),
                                     inject<lyrics::LyricsServices>("lyrics_services"), arg<std::string>("artist"),
                                     arg<std::string>("title"), arg<std::int64_t>("trackId")));
    // Three strings and two 64-bit integers follow each other here, so a wrong order compiles:
    // swapping the last two would pass a duration such as 180000 as the track id. The remote track
    // id is text, separate from the numeric trackId.
    table.add(async_blocking_command("fetch_remote_lyrics", fetch_remote_lyrics, inject<AppState>("state"),
                                     inject<lyrics::LyricsServices>("lyrics_services"),
                                     inject<lyrics::CompanionLyricsAccess>("companion"),
                                     arg<std::string>("remoteTrackId"), arg<std::string>("artist"),
                                     arg<std::string>("title"), arg<std::int64_t>("durationMs"),
                                     arg<std::int64_t>("trackId")));
    // The names given to inject and arg are looked up as strings, so a misspelt one is not caught
    // by the compiler. They have to match the registered services and the caller's argument names.
    table.add(async_blocking_command("fetch_file_lyrics", fetch_file_lyrics, inject<AppState>("state"),
                                     inject<lyrics::LyricsServices>("lyrics_services"),
                                     inject<external_playback::Services>("external"), arg<std::string>("path"),
                                     arg<std::string>("artist"), arg<std::string>("title"),
                                     arg<std::int64_t>("trackId")));
}

}  // namespace larkspin::commands
