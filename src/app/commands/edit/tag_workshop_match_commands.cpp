// The tag workshop's matches with online services. Each call builds its own
// client (MusicBrainz requests wait their turn on the process's throttle) and
// runs on the blocking pool.
#include "app/commands/edit/tag_workshop_match_commands.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatch/command_builder.hpp"
#include "app/enrichment/engine_clients.hpp"
#include "app/library/tag_workshop/album_tag_sources.hpp"
#include "app/library/tag_workshop/release_match.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

using AppPtr = std::shared_ptr<framework::AppHandle>;

// There are three outcomes: an error, a success holding a match, and a success holding an empty
// optional. A caller must check both layers before reading the match.
tl::expected<std::optional<enrichment::WorkshopMatch>, AppError> tag_workshop_match(
    AppPtr app, std::string album, std::optional<std::string> artist, std::vector<enrichment::MatchTrack> tracks,
    std::optional<std::string> release_mbid, std::optional<std::string> tagged_release) {
    // The client is a named local, so it lives through the whole match. Only the app handle is
    // needed to build it, and this command takes no AppState, unlike the two below.
    const auto client = enrichment::engine::build_musicbrainz_client(*app);
    // The braces fill the request by position: album, artist, tracks, release_mbid,
    // tagged_release. The last two share a type, so swapping them would still compile and send
    // each value to the wrong field.
    return tag_workshop::match_release(client, {std::move(album), std::move(artist), std::move(tracks),
                                                std::move(release_mbid), std::move(tagged_release)});
}

tl::expected<std::vector<tag_workshop::AlbumSourceHit>, AppError> search_album_tag_sources(
    AppPtr app, std::shared_ptr<AppState> state, std::int64_t album_id) {
    // The Deezer client is a temporary that lives until the end of this full expression, which
    // covers the entire search. Nothing in the result may keep a reference to it.
    return tag_workshop::search_album_tag_sources(*state, enrichment::engine::build_deezer_client(*app), album_id);
}

// Both ids are plain 64-bit integers, so the compiler cannot catch an exchange of album_id and
// deezer_album_id. Their order must agree here, in the call below and in the registration.
tl::expected<tag_workshop::AlbumTagProposals, AppError> fetch_album_tag_proposals(AppPtr app,
                                                                                  std::shared_ptr<AppState> state,
                                                                                  std::int64_t album_id,
                                                                                  std::int64_t deezer_album_id) {
    return tag_workshop::fetch_album_tag_proposals(*state, enrichment::engine::build_deezer_client(*app), album_id,
                                                   deezer_album_id);
}

}  // namespace

void register_tag_workshop_match_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    // releaseMbid and taggedRelease have the same type and are told apart by position alone, so
    // these arg entries must stay in the order of the function's parameters.
    table.add(async_blocking_command("tag_workshop_match", tag_workshop_match, app_param, arg<std::string>("album"),
                                     arg<std::optional<std::string>>("artist"),
                                     arg<std::vector<enrichment::MatchTrack>>("tracks"),
                                     arg<std::optional<std::string>>("releaseMbid"),
                                     arg<std::optional<std::string>>("taggedRelease")));
    table.add(async_blocking_command("search_album_tag_sources", search_album_tag_sources, app_param, state,
                                     arg<std::int64_t>("albumId")));
    // With albumId 7 and deezerAlbumId 900, the function receives album_id 7 and deezer_album_id
    // 900, because the args follow the handle and the state in declaration order.
    table.add(async_blocking_command("fetch_album_tag_proposals", fetch_album_tag_proposals, app_param, state,
                                     arg<std::int64_t>("albumId"), arg<std::int64_t>("deezerAlbumId")));
}

}  // namespace larkspin::commands
