// The get_artist_musicbrainz command.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/artist/artist_commands.hpp"
#include "app/commands/profile_read.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/state/app_state.hpp"
#include "core/enrichment/decision_listing.hpp"

namespace larkspin::commands {

namespace {

using namespace enrichment;

// Reads the MusicBrainz details applied to an artist from the profile database. The handler gives
// on_profile a function, which receives the connection and asks the enrichment store for the row.
// The answer has three forms: an error, a success with an empty optional, and a success with the
// details; callers must not treat the empty one as a failure.
tl::expected<std::optional<MusicBrainzArtistInfo>, AppError> get_artist_musicbrainz(std::shared_ptr<AppState> state,
                                                                                   std::int64_t artist_id) {
    return on_profile(*state,
                      [&](db::SqliteConnection& conn) { return enrichment_store::applied_artist(conn, artist_id); });
}

}  // namespace

void register_artist_enrichment_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    // The id is bound as a required integer, after the state, as the handler declares them.
    table.add(async_blocking_command("get_artist_musicbrainz", get_artist_musicbrainz, state,
                                     arg<std::int64_t>("artistId")));
}

}  // namespace larkspin::commands
