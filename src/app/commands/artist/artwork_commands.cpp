// Thin layers over the metadata module. Every command asks a service, reads or
// writes files or runs statements, so each runs on the blocking pool.
#include "app/commands/artist/artist_commands.hpp"
#include "app/commands/caller_path.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/dispatch/command_builder.hpp"
#include "app/metadata/album_artwork.hpp"
#include "app/metadata/album_enrichment.hpp"
#include "app/metadata/artist_commands.hpp"
#include "app/metadata/artwork_artist.hpp"
#include "app/metadata/artwork_deezer_client.hpp"
#include "app/metadata/backdrop.hpp"
#include "app/metadata/cover_batch.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

using StatePtr = std::shared_ptr<AppState>;
using AppPtr = std::shared_ptr<framework::AppHandle>;

auto search_artists_deezer(StatePtr state, std::string query) {
    return metadata::search_artists_deezer(metadata::deezer_config_for(*state), query);
}
auto set_artist_artwork_from_deezer(StatePtr state, AppPtr app, std::int64_t artist_id, std::int64_t deezer_artist_id) {
    return metadata::set_artist_artwork_from_deezer(*state, app.get(), metadata::deezer_config_for(*state), artist_id,
                                                    deezer_artist_id);
}
auto set_artist_artwork_from_file(StatePtr state, AppPtr app, std::int64_t artist_id, std::string file_path) {
    return caller_path("filePath", file_path).and_then([&](const std::filesystem::path&) {
        return metadata::set_artist_artwork_from_file(*state, app.get(), artist_id, file_path);
    });
}
auto clear_artist_artwork(StatePtr state, AppPtr app, std::int64_t artist_id) {
    return metadata::clear_artist_artwork(*state, app.get(), artist_id);
}
auto get_artist_backdrop_candidates(StatePtr state, std::int64_t artist_id) {
    return metadata::backdrop::get_artist_backdrop_candidates(*state, artist_id);
}
auto set_artist_background_from_url(StatePtr state, AppPtr app, std::int64_t artist_id, std::string url) {
    return metadata::backdrop::set_artist_background_from_url(*state, app.get(), artist_id, url);
}
auto set_artist_background_from_file(StatePtr state, AppPtr app, std::int64_t artist_id, std::string file_path) {
    return caller_path("filePath", file_path).and_then([&](const std::filesystem::path&) {
        return metadata::backdrop::set_artist_background_from_file(*state, app.get(), artist_id, file_path);
    });
}
auto clear_artist_background(StatePtr state, AppPtr app, std::int64_t artist_id) {
    return metadata::backdrop::clear_artist_background(*state, app.get(), artist_id);
}
// A picture counts when the enrichment found its file in the metadata-artwork
// folder. The pause after each artist is a timer: however many batches run,
// the blocking pool only ever sees their steps.
void batch_fetch_missing_artist_pictures(const dispatch::Later& later, StatePtr state, AppPtr app) {
    const auto enrich_one = [state](std::int64_t artist_id) -> tl::expected<bool, AppError> {
        auto enriched = metadata::enrich_artist_deezer(*state, artist_id);
        if (!enriched) return tl::unexpected(std::move(enriched.error()));
        return enriched->picture_path.has_value();
    };
    // The walk refers to the state and the handle: both ride along with it. It
    // lets go of its task and lease before the answer, so a caller that asks
    // for the task list next no longer finds the batch there.
    auto walk = std::make_shared<metadata::cover_batch::ArtistPictureWalk>(*state, app.get(), enrich_one);
    later.post_paced(metadata::cover_batch::kArtistFetchGap, [walk, state, app] { return walk->step(); },
                     [walk, state, app, later] { later.answer(walk->finish()); });
}

}  // namespace

void register_metadata_artwork_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    table.add(
        async_blocking_command("search_artists_deezer", search_artists_deezer, state, arg<std::string>("query")));
    table.add(async_blocking_command("set_artist_artwork_from_deezer", set_artist_artwork_from_deezer, state, app_param,
                                     arg<std::int64_t>("artistId"), arg<std::int64_t>("deezerArtistId")));
    table.add(async_blocking_command("set_artist_artwork_from_file", set_artist_artwork_from_file, state, app_param,
                                     arg<std::int64_t>("artistId"), arg<std::string>("filePath")));
    table.add(async_blocking_command("clear_artist_artwork", clear_artist_artwork, state, app_param,
                                     arg<std::int64_t>("artistId")));
    table.add(async_blocking_command("get_artist_backdrop_candidates", get_artist_backdrop_candidates, state,
                                     arg<std::int64_t>("artistId")));
    table.add(async_blocking_command("set_artist_background_from_url", set_artist_background_from_url, state, app_param,
                                     arg<std::int64_t>("artistId"), arg<std::string>("url")));
    table.add(async_blocking_command("set_artist_background_from_file", set_artist_background_from_file, state,
                                     app_param, arg<std::int64_t>("artistId"), arg<std::string>("filePath")));
    table.add(async_blocking_command("clear_artist_background", clear_artist_background, state, app_param,
                                     arg<std::int64_t>("artistId")));
    table.add(
        later_blocking_command("batch_fetch_missing_artist_pictures", batch_fetch_missing_artist_pictures, state, app_param));
}

}  // namespace larkspin::commands
