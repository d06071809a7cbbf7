// The get_track_musicbrainz_credits command.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/profile_read.hpp"
#include "app/commands/track/track_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/state/app_state.hpp"
#include "core/enrichment/decision_listing.hpp"

namespace larkspin::commands {

namespace {

using namespace enrichment;

// The return type is written out, so the result of on_profile must convert to a list of credit
// rows or an AppError.
tl::expected<std::vector<TrackCreditRow>, AppError> get_track_musicbrainz_credits(std::shared_ptr<AppState> state,
                                                                                 std::int64_t track_id) {
    // on_profile supplies the connection and the lambda runs the query on it. track_id is captured
    // by reference, so the lambda must not be kept beyond this call.
    return on_profile(*state,
                      [&](db::SqliteConnection& conn) { return enrichment_store::track_credits(conn, track_id); });
}

}  // namespace

void register_track_enrichment_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    // The state binding fills the first parameter and "trackId" the second.
    table.add(async_blocking_command("get_track_musicbrainz_credits", get_track_musicbrainz_credits, state,
                                     arg<std::int64_t>("trackId")));
}

}  // namespace larkspin::commands
