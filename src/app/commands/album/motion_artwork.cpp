// Album motion covers: the user's own cover of an album and the metadata plug-ins' offer.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/commands/album/album_commands.hpp"
#include "app/commands/caller_path.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/library/media/motion_artwork.hpp"
#include "app/state/app_state.hpp"
#include "core/plugins/enricher_calls.hpp"

namespace larkspin::commands {

namespace {

namespace motion = library::motion_artwork;

tl::expected<bool, AppError> has_manual_album_motion_artwork(std::shared_ptr<AppState> state, std::int64_t album_id) {
    // A success holding false and a failure are different answers: the first says there is no
    // manual cover, the second carries an AppError.
    return motion::has_manual_album_motion_artwork(*state, album_id);
}

tl::expected<void, AppError> set_album_motion_artwork_from_file(std::shared_ptr<AppState> state, std::int64_t album_id,
                                                                std::string file_path) {
    // The path is checked before the state is used, so a refused path changes nothing. `file`
    // exists only inside this statement: the check's result serves as a gate, and the caller's
    // original text is what goes on to the library.
    if (auto file = caller_path("filePath", file_path); !file) return tl::unexpected(std::move(file.error()));
    return motion::set_album_motion_artwork_from_file(*state, album_id, file_path);
}

tl::expected<void, AppError> clear_album_motion_artwork(std::shared_ptr<AppState> state, std::int64_t album_id) {
    return motion::clear_album_motion_artwork(*state, album_id);
}

// The result has three outcomes: an error, success with artwork, and success with an empty
// optional when there is no artwork to give.
tl::expected<std::optional<library::MotionArtwork>, AppError> fetch_album_motion_artwork(
    std::shared_ptr<AppState> state, std::shared_ptr<framework::AppHandle> app,
    std::shared_ptr<plugins::EnricherCalls> calls, std::string artist, std::string album,
    std::optional<std::int64_t> album_id) {
    // State, application handle and plug-in calls are passed as references, kept valid by the
    // shared pointers this function holds until the call returns. Artist and album are moved into
    // the query since nothing here reads them again; a missing album id stays empty, leaving the
    // query with the two texts alone.
    return motion::fetch_album_motion_artwork(*state, *app, *calls,
                                              motion::MotionQuery{std::move(artist), std::move(album), album_id},
                                              library::motion_download_cache(*state));
}

}  // namespace

void register_motion_artwork_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Profile database, files and plug-in calls: blocking pool.
    table.add(async_blocking_command("has_manual_album_motion_artwork", has_manual_album_motion_artwork,
                                     inject<AppState>("state"), arg<std::int64_t>("albumId")));
    table.add(async_blocking_command("set_album_motion_artwork_from_file", set_album_motion_artwork_from_file,
                                     inject<AppState>("state"), arg<std::int64_t>("albumId"),
                                     arg<std::string>("filePath")));
    table.add(async_blocking_command("clear_album_motion_artwork", clear_album_motion_artwork,
                                     inject<AppState>("state"), arg<std::int64_t>("albumId")));
    // The order mirrors the handler: state, application, plug-in calls, then the caller's
    // arguments. "artist" and "album" are both strings, so exchanging them would compile and
    // search with the names reversed.
    table.add(async_blocking_command("fetch_album_motion_artwork", fetch_album_motion_artwork,
                                     inject<AppState>("state"), app_param,
                                     inject<plugins::EnricherCalls>("plugin_calls"), arg<std::string>("artist"),
                                     arg<std::string>("album"), arg<std::optional<std::int64_t>>("albumId")));
}

}  // namespace larkspin::commands
