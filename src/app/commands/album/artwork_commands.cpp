// The enrich_album_deezer, search_albums_deezer, set_album_artwork_from_deezer, set_album_artwork_from_file and batch_fetch_missing_album_covers commands.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/commands/album/album_commands.hpp"
#include "app/commands/caller_path.hpp"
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

// `leased` stays in scope for the whole call because the enrichment works on the pool it gives
// access to. When no profile pool can be leased, that error is returned before a Deezer
// configuration is built.
tl::expected<metadata::AlbumDeezerEnrichment, AppError> enrich_album_deezer(StatePtr state, std::int64_t album_id) {
    auto leased = state->profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    return metadata::enrich_album(**leased, metadata::deezer_config_for(*state), state->paths().metadata_artwork_dir(),
                                  album_id);
}
auto search_albums_deezer(StatePtr state, std::string query) {
    // Needs no profile pool here, unlike the enrichment above: only the configuration and the
    // query text are passed on.
    return metadata::search_albums_deezer(metadata::deezer_config_for(*state), query);
}
auto set_album_artwork_from_deezer(StatePtr state, std::int64_t album_id, std::int64_t deezer_album_id) {
    return metadata::set_album_artwork_from_deezer(*state, metadata::deezer_config_for(*state), album_id,
                                                   deezer_album_id);
}
auto set_album_artwork_from_file(StatePtr state, std::int64_t album_id, std::string file_path) {
    // A path that caller_path turns down ends the command with its error, and the state is not
    // touched. On success the checked path is ignored and the caller's original text is forwarded.
    // The lambda may capture by reference because and_then runs it before returning.
    return caller_path("filePath", file_path).and_then([&](const std::filesystem::path&) {
        return metadata::set_album_artwork_from_file(*state, album_id, file_path);
    });
}
auto batch_fetch_missing_album_covers(StatePtr state, AppPtr app) {
    // The batch receives a plain pointer, so the shared pointer held by this function is what
    // keeps the application handle alive until the batch returns.
    return metadata::cover_batch::batch_fetch_missing_album_covers(*state, app.get(),
                                                                   metadata::deezer_config_for(*state));
}

}  // namespace

void register_album_artwork_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // One injected parameter description, reused by the five registrations below.
    const auto state = inject<AppState>("state");
    table.add(
        async_blocking_command("enrich_album_deezer", enrich_album_deezer, state, arg<std::int64_t>("albumId")));
    table.add(
        async_blocking_command("search_albums_deezer", search_albums_deezer, state, arg<std::string>("query")));
    // Descriptions follow the order of the handler's parameters. Both ids are 64-bit integers, so
    // swapping these two would still compile and send the Deezer id where the album id belongs.
    table.add(async_blocking_command("set_album_artwork_from_deezer", set_album_artwork_from_deezer, state,
                                     arg<std::int64_t>("albumId"), arg<std::int64_t>("deezerAlbumId")));
    table.add(async_blocking_command("set_album_artwork_from_file", set_album_artwork_from_file, state,
                                     arg<std::int64_t>("albumId"), arg<std::string>("filePath")));
    table.add(async_blocking_command("batch_fetch_missing_album_covers", batch_fetch_missing_album_covers, state, app_param));
}

}  // namespace larkspin::commands
