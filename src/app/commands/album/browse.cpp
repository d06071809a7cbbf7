// The list_albums, search_albums and get_album_detail commands.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/album/album_commands.hpp"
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

// An absent library id, order or direction gets no default here: it travels on as an empty
// optional, and list_albums in the library decides what that means. The result is handed on as
// wire::RawJson, while the two commands below return typed values.
tl::expected<wire::RawJson, AppError> list_albums(std::shared_ptr<AppState> state, BrowseOptionalId library_id,
                                                          BrowseOptionalText order_by, BrowseOptionalText direction) {
    return library::albums::list_albums(*state, library_id, order_by, direction);
}
tl::expected<library::albums::AlbumPage, AppError> search_albums(std::shared_ptr<AppState> state,
                                                                          std::string query, BrowseOptionalId library_id,
                                                                          BrowseOptionalId limit) {
    // `limit` is a count, not an id; it borrows BrowseOptionalId only because that alias is an
    // optional 64-bit integer.
    return library::albums::search_albums(*state, query, library_id, limit);
}
tl::expected<library::browse::AlbumDetail, AppError> get_album_detail(std::shared_ptr<AppState> state,
                                                                              std::int64_t album_id) {
    // The library function gets a plain reference, and the by-value shared pointer keeps the state
    // alive while it runs.
    return library::browse::get_album_detail(*state, album_id);
}

}  // namespace

void register_album_browse_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // "orderBy" and "direction" have the same type, so only their position ties them to the
    // handler's parameters; keep the two lists in step.
    table.add(async_blocking_command("list_albums", list_albums, inject<AppState>("state"),
                                     arg<BrowseOptionalId>("libraryId"), arg<BrowseOptionalText>("orderBy"),
                                     arg<BrowseOptionalText>("direction")));
    // "libraryId" and "limit" also share a type. With the two swapped, a caller's limit of 50
    // would arrive as library 50, without a compile error.
    table.add(async_blocking_command("search_albums", search_albums, inject<AppState>("state"),
                                     arg<std::string>("query"), arg<BrowseOptionalId>("libraryId"),
                                     arg<BrowseOptionalId>("limit")));
    // The album id is a plain integer, not an optional one as in the two registrations above.
    table.add(async_blocking_command("get_album_detail", get_album_detail, inject<AppState>("state"),
                                     arg<std::int64_t>("albumId")));
}

}  // namespace larkspin::commands
