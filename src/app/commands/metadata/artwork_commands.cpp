// Thin layers over the metadata module. Every command asks a service, reads or
// writes files or runs statements, so each runs on the blocking pool.
#include "app/commands/metadata/artwork_commands.hpp"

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

// Unlike the other bodies here, this one obtains the profile pool itself instead of handing the
// whole state to the module. Its return type is spelled out because its two return statements have
// different types, which auto could not deduce.
tl::expected<metadata::AlbumEnrichment, AppError> artwork_cmd_enrich_album(StatePtr state, std::int64_t album_id) {
    auto leased = state->profile_pool();
    // A failed pool ends the command before the Deezer configuration is built or the artwork
    // folder is asked for.
    if (!leased) return tl::unexpected(std::move(leased.error()));
    return metadata::enrich_album(**leased, metadata::deezer_config_for(*state), state->paths().metadata_artwork_dir(),
                                  album_id);
}
// With auto, the module's result type passes through unchanged, so a change of that type also
// changes what the command answers.
auto artwork_cmd_search_albums(StatePtr state, std::string query) {
    return metadata::search_albums_deezer(metadata::deezer_config_for(*state), query);
}
// Both ids are 64-bit integers, so swapping them would still compile. The local album comes first
// and the Deezer album second, here and in the registration.
auto artwork_cmd_album_from_deezer(StatePtr state, std::int64_t album_id, std::int64_t deezer_album_id) {
    return metadata::set_album_artwork_from_deezer(*state, metadata::deezer_config_for(*state), album_id,
                                                   deezer_album_id);
}
// The picture comes from a local path, so no Deezer configuration is built.
auto artwork_cmd_album_from_file(StatePtr state, std::int64_t album_id, std::string file_path) {
    return metadata::set_album_artwork_from_file(*state, album_id, file_path);
}
// Takes plain texts instead of a library id, artist before title. The two have the same type, so
// the compiler would not notice a swap.
auto artwork_cmd_radio_artwork(StatePtr state, std::string artist, std::string title) {
    return metadata::fetch_radio_artwork(metadata::deezer_config_for(*state), artist, title);
}
auto artwork_cmd_search_artists(StatePtr state, std::string query) {
    return metadata::search_artists_deezer(metadata::deezer_config_for(*state), query);
}
// The app handle goes on as a raw pointer, and the shared_ptr parameter keeps it alive for the
// length of the call. The same holds for the other bodies that take an AppPtr.
auto artwork_cmd_artist_from_deezer(StatePtr state, AppPtr app, std::int64_t artist_id, std::int64_t deezer_artist_id) {
    return metadata::set_artist_artwork_from_deezer(*state, app.get(), metadata::deezer_config_for(*state), artist_id,
                                                    deezer_artist_id);
}
auto artwork_cmd_artist_from_file(StatePtr state, AppPtr app, std::int64_t artist_id, std::string file_path) {
    return metadata::set_artist_artwork_from_file(*state, app.get(), artist_id, file_path);
}
auto artwork_cmd_clear_artist(StatePtr state, AppPtr app, std::int64_t artist_id) {
    return metadata::clear_artist_artwork(*state, app.get(), artist_id);
}
// Takes no app handle, unlike the three backdrop bodies after it, which set or clear the
// background.
auto artwork_cmd_backdrop_candidates(StatePtr state, std::int64_t artist_id) {
    return metadata::backdrop::get_artist_backdrop_candidates(*state, artist_id);
}
auto artwork_cmd_backdrop_from_url(StatePtr state, AppPtr app, std::int64_t artist_id, std::string url) {
    return metadata::backdrop::set_artist_background_from_url(*state, app.get(), artist_id, url);
}
auto artwork_cmd_backdrop_from_file(StatePtr state, AppPtr app, std::int64_t artist_id, std::string file_path) {
    return metadata::backdrop::set_artist_background_from_file(*state, app.get(), artist_id, file_path);
}
auto artwork_cmd_clear_backdrop(StatePtr state, AppPtr app, std::int64_t artist_id) {
    return metadata::backdrop::clear_artist_background(*state, app.get(), artist_id);
}
// The Deezer configuration is built once, before the batch starts, and serves the whole run.
auto artwork_cmd_batch_covers(StatePtr state, AppPtr app) {
    return metadata::cover_batch::batch_fetch_missing_album_covers(*state, app.get(),
                                                                   metadata::deezer_config_for(*state));
}
// A picture counts when the enrichment found its file in the metadata-artwork
// folder.
auto artwork_cmd_batch_pictures(StatePtr state, AppPtr app) {
    // Turns one enrichment into the batch's three possible answers. If one artist gets a picture
    // path, the next gets none and a third fails, the results are true, false and the error. The
    // explicit return type lets the error and the bool share one lambda. State is captured by
    // reference, so the lambda must not outlive this body.
    const auto enrich_one = [&state](std::int64_t artist_id) -> tl::expected<bool, AppError> {
        auto enriched = metadata::enrich_artist_deezer(*state, artist_id);
        if (!enriched) return tl::unexpected(std::move(enriched.error()));
        // Finishing without a picture is a false and not an error, so the batch can tell "nothing
        // found" from "failed".
        return enriched->picture_path.has_value();
    };
    return metadata::cover_batch::batch_fetch_missing_artist_pictures(*state, app.get(), enrich_one);
}

}  // namespace

// Each registration lists its descriptors in the order of the body's parameters. The names in
// quotes are the keys the caller uses, so renaming one breaks the caller without a compile error.
void register_metadata_artwork_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // One descriptor serves all the commands below, since every body takes the state as its first
    // parameter.
    const auto state = inject<AppState>("state");
    table.add(
        async_blocking_command("enrich_album_deezer", artwork_cmd_enrich_album, state, arg<std::int64_t>("albumId")));
    table.add(
        async_blocking_command("search_albums_deezer", artwork_cmd_search_albums, state, arg<std::string>("query")));
    // Two arguments of the same type are told apart only by their key and position: "albumId" must
    // stay before "deezerAlbumId".
    table.add(async_blocking_command("set_album_artwork_from_deezer", artwork_cmd_album_from_deezer, state,
                                     arg<std::int64_t>("albumId"), arg<std::int64_t>("deezerAlbumId")));
    table.add(async_blocking_command("set_album_artwork_from_file", artwork_cmd_album_from_file, state,
                                     arg<std::int64_t>("albumId"), arg<std::string>("filePath")));
    table.add(async_blocking_command("fetch_radio_artwork", artwork_cmd_radio_artwork, state,
                                     arg<std::string>("artist"), arg<std::string>("title")));
    table.add(
        async_blocking_command("search_artists_deezer", artwork_cmd_search_artists, state, arg<std::string>("query")));
    // app_param fills the AppPtr parameter, so it stands second, right after the state and before
    // the caller's arguments.
    table.add(async_blocking_command("set_artist_artwork_from_deezer", artwork_cmd_artist_from_deezer, state, app_param,
                                     arg<std::int64_t>("artistId"), arg<std::int64_t>("deezerArtistId")));
    table.add(async_blocking_command("set_artist_artwork_from_file", artwork_cmd_artist_from_file, state, app_param,
                                     arg<std::int64_t>("artistId"), arg<std::string>("filePath")));
    table.add(async_blocking_command("clear_artist_artwork", artwork_cmd_clear_artist, state, app_param,
                                     arg<std::int64_t>("artistId")));
    table.add(async_blocking_command("get_artist_backdrop_candidates", artwork_cmd_backdrop_candidates, state,
                                     arg<std::int64_t>("artistId")));
    table.add(async_blocking_command("set_artist_background_from_url", artwork_cmd_backdrop_from_url, state, app_param,
                                     arg<std::int64_t>("artistId"), arg<std::string>("url")));
    table.add(async_blocking_command("set_artist_background_from_file", artwork_cmd_backdrop_from_file, state,
                                     app_param, arg<std::int64_t>("artistId"), arg<std::string>("filePath")));
    table.add(async_blocking_command("clear_artist_background", artwork_cmd_clear_backdrop, state, app_param,
                                     arg<std::int64_t>("artistId")));
    // The two batch commands read no arguments from the caller; the state and the app handle are
    // all they need.
    table.add(async_blocking_command("batch_fetch_missing_album_covers", artwork_cmd_batch_covers, state, app_param));
    table.add(
        async_blocking_command("batch_fetch_missing_artist_pictures", artwork_cmd_batch_pictures, state, app_param));
}

}  // namespace larkspin::commands
