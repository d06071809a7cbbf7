// The browse commands: thin bindings of the library's listings and details to
// their command names and arguments. Every one reads the active profile's
// database and looks at files, so it runs on the blocking pool.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/artist/artist_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/library/artists/artist_overrides.hpp"
#include "app/library/artists/artist_split.hpp"
#include "app/library/browse/album_detail.hpp"
#include "app/library/browse/albums.hpp"
#include "app/library/browse/artist_detail.hpp"
#include "app/library/browse/artists.hpp"
#include "app/library/browse/library_albums.hpp"
#include "app/library/browse/library_artists.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

using BrowseOptionalId = std::optional<std::int64_t>;
using BrowseOptionalText = std::optional<std::string>;



// Gives the artist listings, details, splitting and overrides their command names. A call enters
// through the table filled by register_browse_commands, which pairs each handler with its named
// arguments. The handler lends the injected state to the library function by reference, passes the
// arguments on unchanged and returns that function's result, so a library error reaches the
// dispatcher as it came. The handlers share no state of their own.
tl::expected<library::artists::ArtistPage, AppError> list_artists(std::shared_ptr<AppState> state,
                                                                          BrowseOptionalId library_id, BrowseOptionalText order_by,
                                                                          BrowseOptionalText direction) {
    return library::artists::list_artists(*state, library_id, order_by, direction);
}

// The limit borrows BrowseOptionalId only for its type, an optional 64-bit integer; it is not an
// id. An absent limit or library reaches the library function as an empty optional, so no default
// is chosen here.
tl::expected<library::artists::ArtistPage, AppError> search_artists(std::shared_ptr<AppState> state,
                                                                            std::string query, BrowseOptionalId library_id,
                                                                            BrowseOptionalId limit) {
    return library::artists::search_artists(*state, query, library_id, limit);
}




// Takes a plain id where the listings take optional ones: the command has no meaning without an
// artist.
tl::expected<library::browse::ArtistDetail, AppError> get_artist_detail(std::shared_ptr<AppState> state,
                                                                                std::int64_t artist_id) {
    return library::browse::get_artist_detail(*state, artist_id);
}

// The library gets a raw pointer to the handle; the shared pointer held as a parameter keeps the
// handle alive until the call returns. The expected profile id is passed on rather than compared
// here, so a caller's view of the active profile is a matter for the library function.
tl::expected<library::artist_split::SplitArtistResult, AppError> split_artist(
    std::shared_ptr<framework::AppHandle> app, std::shared_ptr<AppState> state, std::int64_t artist_id,
    BrowseOptionalId expected_profile_id) {
    return library::artist_split::split_artist(*state, app.get(), artist_id, expected_profile_id);
}

tl::expected<library::artist_overrides::ArtistOverrides, AppError> get_artist_overrides(
    std::shared_ptr<AppState> state, std::int64_t artist_id) {
    return library::artist_overrides::get_artist_overrides(*state, artist_id);
}

// Both overrides are optional, and an empty optional differs from an empty value: a bio of "" or a
// list with no ids arrives as a present value, while an absent one arrives as nullopt. Keep that
// difference when changing the types.
tl::expected<void, AppError> set_artist_metadata_overrides(std::shared_ptr<AppState> state,
                                                                   std::int64_t artist_id, BrowseOptionalText bio,
                                                                   std::optional<std::vector<std::int64_t>> similar) {
    return library::artist_overrides::set_artist_metadata_overrides(*state, artist_id, bio, similar);
}

}  // namespace

void register_browse_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // The bindings follow the handler's parameter order, and the quoted names are what the caller
    // sends. Renaming a C++ parameter is harmless; renaming a quoted name breaks the interface.
    table.add(async_blocking_command("list_artists", list_artists, inject<AppState>("state"),
                                     arg<BrowseOptionalId>("libraryId"), arg<BrowseOptionalText>("orderBy"),
                                     arg<BrowseOptionalText>("direction")));
    table.add(async_blocking_command("search_artists", search_artists, inject<AppState>("state"),
                                     arg<std::string>("query"), arg<BrowseOptionalId>("libraryId"),
                                     arg<BrowseOptionalId>("limit")));
    table.add(async_blocking_command("get_artist_detail", get_artist_detail, inject<AppState>("state"),
                                     arg<std::int64_t>("artistId")));
    // The handle comes before the state here, unlike in the artwork commands, because split_artist
    // declares them in that order.
    table.add(async_blocking_command("split_artist", split_artist, app_param, inject<AppState>("state"),
                                     arg<std::int64_t>("artistId"), arg<BrowseOptionalId>("expectedProfileId")));
    table.add(async_blocking_command("get_artist_overrides", get_artist_overrides, inject<AppState>("state"),
                                     arg<std::int64_t>("artistId")));
    // The last argument is called "similarIds" on the wire, though the handler's parameter is
    // named similar.
    table.add(async_blocking_command("set_artist_metadata_overrides", set_artist_metadata_overrides,
                                     inject<AppState>("state"), arg<std::int64_t>("artistId"),
                                     arg<BrowseOptionalText>("bio"), arg<std::optional<std::vector<std::int64_t>>>("similarIds")));
}

}  // namespace larkspin::commands
