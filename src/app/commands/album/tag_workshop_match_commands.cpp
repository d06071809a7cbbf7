// The album tag sources and proposals of the tag workshop, from online services.
// Each call builds its own client (MusicBrainz requests wait their turn on the
// process's throttle) and runs on the blocking pool.
#include "app/commands/album/album_commands.hpp"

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


tl::expected<std::vector<tag_workshop::AlbumSourceHit>, AppError> search_album_tag_sources(
    AppPtr app, std::shared_ptr<AppState> state, std::int64_t album_id) {
    // The Deezer client is a temporary built from the application handle, so it is not kept by
    // this function for a later call. The state supplies the library side, and the album id says
    // which album to look for.
    return tag_workshop::search_album_tag_sources(*state, enrichment::engine::build_deezer_client(*app), album_id);
}

// Takes two ids for the same album: its id in the library and the id of the Deezer album to draw
// proposals from. With albumId 12 and deezerAlbumId 900, album 12 is matched against Deezer's
// album 900.
tl::expected<tag_workshop::AlbumTagProposals, AppError> fetch_album_tag_proposals(AppPtr app,
                                                                                  std::shared_ptr<AppState> state,
                                                                                  std::int64_t album_id,
                                                                                  std::int64_t deezer_album_id) {
    return tag_workshop::fetch_album_tag_proposals(*state, enrichment::engine::build_deezer_client(*app), album_id,
                                                   deezer_album_id);
}

}  // namespace

void register_album_tag_source_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    // The application comes before the state here because the handlers in this group declare their
    // parameters in that order.
    table.add(async_blocking_command("search_album_tag_sources", search_album_tag_sources, app_param, state,
                                     arg<std::int64_t>("albumId")));
    // Both ids are 64-bit integers, so the compiler would accept them in the wrong order; keep
    // them as the handler lists them.
    table.add(async_blocking_command("fetch_album_tag_proposals", fetch_album_tag_proposals, app_param, state,
                                     arg<std::int64_t>("albumId"), arg<std::int64_t>("deezerAlbumId")));
}

}  // namespace larkspin::commands
