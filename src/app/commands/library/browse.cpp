// The list_library_albums and list_library_artists commands.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/library/library_commands.hpp"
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

tl::expected<wire::RawJson, AppError> list_library_albums(
    std::shared_ptr<AppState> state, BrowseOptionalId library_id, BrowseOptionalText source, BrowseOptionalText order_by,
    BrowseOptionalText direction) {
    return library::library_albums::list_library_albums(*state, library_id, source, order_by, direction);
}
tl::expected<library::library_artists::LibraryArtistPage, AppError> list_library_artists(
    std::shared_ptr<AppState> state, BrowseOptionalId library_id, BrowseOptionalText source, BrowseOptionalText order_by,
    BrowseOptionalText direction) {
    return library::library_artists::list_library_artists(*state, library_id, source, order_by, direction);
}

}  // namespace

void register_library_browse_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_blocking_command("list_library_albums", list_library_albums, inject<AppState>("state"),
                                     arg<BrowseOptionalId>("libraryId"), arg<BrowseOptionalText>("source"),
                                     arg<BrowseOptionalText>("orderBy"), arg<BrowseOptionalText>("direction")));
    table.add(async_blocking_command("list_library_artists", list_library_artists, inject<AppState>("state"),
                                     arg<BrowseOptionalId>("libraryId"), arg<BrowseOptionalText>("source"),
                                     arg<BrowseOptionalText>("orderBy"), arg<BrowseOptionalText>("direction")));
}

}  // namespace larkspin::commands
