#pragma once
// Importing a public Deezer playlist named by a share link, a page address or an
// id: its record and its tracks in pages of 100, then the shared import body.
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/playlists/import/import_records.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::playlists {


// Blocking (network requests and the pauses between pages). Sends nothing while
// the application is offline.
tl::expected<PlaylistImportResult, AppError> import_playlist_deezer(const AppState& state, std::string_view link);

}  // namespace larkspin::playlists
