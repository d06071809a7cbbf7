// The tag_workshop_match command.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/tag/tag_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/enrichment/engine_clients.hpp"
#include "app/library/tag_workshop/release_match.hpp"

namespace larkspin::commands {

namespace {

using AppPtr = std::shared_ptr<framework::AppHandle>;

// Looks for the MusicBrainz release that fits an album by building a client from the app handle
// and passing it, with the album's details, to the tag workshop's matcher. The result type keeps
// an empty answer apart from an error.
tl::expected<std::optional<enrichment::ReleaseMatch>, AppError> tag_workshop_match(
    AppPtr app, std::string album, std::optional<std::string> artist, std::vector<enrichment::MatchTrack> tracks,
    std::optional<std::string> release_mbid, std::optional<std::string> tagged_release) {
    const auto client = enrichment::engine::build_musicbrainz_client(*app);
    // The request is filled by position: album, artist, tracks, release_mbid, tagged_release. The
    // last two share a type, so swapping them would still compile and would change which id the
    // matcher treats as which.
    return tag_workshop::match_release(client, {std::move(album), std::move(artist), std::move(tracks),
                                                std::move(release_mbid), std::move(tagged_release)});
}

}  // namespace

void register_tag_workshop_match_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // No AppState is injected, because the handler needs just the app handle to build its client.
    table.add(async_blocking_command("tag_workshop_match", tag_workshop_match, app_param, arg<std::string>("album"),
                                     arg<std::optional<std::string>>("artist"),
                                     arg<std::vector<enrichment::MatchTrack>>("tracks"),
                                     arg<std::optional<std::string>>("releaseMbid"),
                                     arg<std::optional<std::string>>("taggedRelease")));
}

}  // namespace larkspin::commands
