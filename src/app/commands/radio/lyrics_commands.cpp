// Lyrics of internet radio songs, which have no library track.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/commands/radio/radio_commands.hpp"
#include "app/dispatch/command_builder.hpp"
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

// Blankness is judged on trimmed copies, while the search gets both names as they came. For
// example, artist "  " with title "Song" answers a successful empty result, even when no profile
// is active.
OptionalLyrics fetch_radio_lyrics(std::shared_ptr<AppState> state, std::shared_ptr<lyrics::LyricsServices> services,
                                  std::string artist, std::string title, std::int64_t track_id) {
    // A blank name answers nothing without touching the database.
    if (text::trim_white_space(artist).empty() || text::trim_white_space(title).empty())
        return std::optional<lyrics::LyricsResult>{};
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    // The lease in `pool` is held for the whole lookup, including the time spent on online
    // services.
    return lyrics::radio::find_radio_lyrics(*services, **pool, artist, title, track_id);
}



}  // namespace

// The two injected objects come first and the caller's three arguments after them, in the order of
// the function's parameters; artist and title share a type, so the compiler would not notice an
// exchange.
void register_lyrics_lookup_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Database and online services: blocking pool.
    table.add(async_blocking_command("fetch_radio_lyrics", fetch_radio_lyrics, inject<AppState>("state"),
                                     inject<lyrics::LyricsServices>("lyrics_services"), arg<std::string>("artist"),
                                     arg<std::string>("title"), arg<std::int64_t>("trackId")));
}

}  // namespace larkspin::commands
