// The track commands. Each is a thin layer over the library module: the
// statements and file checks block, so every command runs on the blocking pool.
#include "app/commands/track/track_commands.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/dispatch/command_builder.hpp"
#include "app/library/search/track_search.hpp"
#include "app/library/tracks/library_tracks.hpp"
#include "app/library/tracks/likes.hpp"
#include "app/library/tracks/ratings.hpp"
#include "app/library/tracks/track_detail.hpp"
#include "app/library/tracks/track_lists.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::commands {

namespace {

using OptId = std::optional<std::int64_t>;
using OptText = std::optional<std::string>;

// All four choices are optional and go on as they are. No default order is filled in and the order
// and direction texts are not checked here, so the library must handle both absent and unknown
// values.
auto list_tracks(std::shared_ptr<AppState> state, OptId library_id, OptText order_by, OptText direction,
                           OptId artist_id) {
    return library::list_tracks(*state, library_id, order_by, direction, artist_id);
}
// Takes no library id, so the caller cannot narrow the list of liked tracks to one library through
// this command.
auto list_liked_tracks(std::shared_ptr<AppState> state) { return library::list_liked_tracks(*state); }
auto list_liked_track_ids(std::shared_ptr<AppState> state) {
    return library::list_liked_track_ids(*state);
}
// The wrappers in this group share their names with the library functions they call. The library::
// prefix keeps each call from finding the wrapper itself.
auto get_track(std::shared_ptr<AppState> state, std::int64_t id) { return library::get_track(*state, id); }
auto get_track_credits(std::shared_ptr<AppState> state, std::int64_t id) {
    return library::get_track_credits(*state, id);
}
auto get_track_artists(std::shared_ptr<AppState> state, std::int64_t id) {
    return library::get_track_artists(*state, id);
}
auto get_track_genres(std::shared_ptr<AppState> state, std::int64_t id) {
    return library::get_track_genres(*state, id);
}

// The query is passed on untouched, neither trimmed nor tested for being empty.
auto search_tracks(std::shared_ptr<AppState> state, std::string query) {
    return library::search_tracks(*state, query);
}
// Takes one filters object where search_tracks takes a single text, so a new filter changes
// SearchFilters and not this signature.
auto search_tracks_advanced(std::shared_ptr<AppState> state, library::SearchFilters filters) {
    return library::search_tracks_advanced(*state, filters);
}

// An empty rating and a rating of 0 are different inputs: 0 arrives as an optional that holds 0.
// Both reach the library as they are, and so does any value up to 255, since no narrower range is
// enforced here.
auto set_track_rating(std::shared_ptr<AppState> state, std::shared_ptr<audio::AudioEngine> engine,
                                std::shared_ptr<framework::AppHandle> app, std::int64_t track_id,
                                std::optional<std::uint8_t> rating) {
    return library::set_track_rating(*state, engine.get(), app.get(), track_id, rating);
}
// The caller sends only the track id and not the state it wants, so the outcome has to come from
// the library's result.
auto toggle_like_track(std::shared_ptr<AppState> state, std::shared_ptr<framework::AppHandle> app,
                                 std::int64_t track_id) {
    return library::toggle_like_track(*state, app.get(), track_id);
}


}  // namespace

// Each entry lists its bindings in the order of the function's parameters. The text name and the
// argument keys are what callers use, so renaming a function or parameter above leaves callers
// unaffected, while changing a string here does not.
void register_track_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    // libraryId and artistId have the same type, as do orderBy and direction. Swapping either pair
    // would compile and send values to the wrong parameter, so keep the order of list_tracks.
    table.add(async_blocking_command("list_tracks", list_tracks, state, arg<OptId>("libraryId"),
                                     arg<OptText>("orderBy"), arg<OptText>("direction"), arg<OptId>("artistId")));
    table.add(async_blocking_command("list_liked_tracks", list_liked_tracks, state));
    table.add(async_blocking_command("list_liked_track_ids", list_liked_track_ids, state));
    // The function calls its parameter id, but the caller's key is "trackId", as in the other
    // single-track commands.
    table.add(async_blocking_command("get_track", get_track, state, arg<std::int64_t>("trackId")));
    table.add(
        async_blocking_command("get_track_credits", get_track_credits, state, arg<std::int64_t>("trackId")));
    table.add(
        async_blocking_command("get_track_artists", get_track_artists, state, arg<std::int64_t>("trackId")));
    table.add(
        async_blocking_command("get_track_genres", get_track_genres, state, arg<std::int64_t>("trackId")));
    table.add(async_blocking_command("search_tracks", search_tracks, state, arg<std::string>("query")));
    // A filters object that names one key twice is refused by the argument reader.
    table.add(async_blocking_command("search_tracks_advanced", search_tracks_advanced, state,
                                     arg<library::SearchFilters>("filters")));
    // A rating outside 0..255 or not an integer is refused by the argument reader.
    table.add(async_blocking_command("set_track_rating", set_track_rating, state,
                                     inject<audio::AudioEngine>("engine"), app_param, arg<std::int64_t>("trackId"),
                                     arg<std::optional<std::uint8_t>>("rating")));
    // No engine is bound here, so app_param follows state directly, unlike in set_track_rating
    // above.
    table.add(async_blocking_command("toggle_like_track", toggle_like_track, state, app_param,
                                     arg<std::int64_t>("trackId")));
}

}  // namespace larkspin::commands
