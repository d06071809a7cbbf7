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

// The web API's base address; a setting, so that tests can point it at a local
// server.
inline constexpr std::string_view kDeezerApiBaseKey = "deezer.api_base";
inline constexpr std::string_view kDefaultDeezerApiBase = "https://api.deezer.com";

// Blocking (network requests and the pauses between pages). Sends nothing while
// the application is offline.
tl::expected<PlaylistImportResult, AppError> import_playlist_deezer(const AppState& state, std::string_view link);

}  // namespace larkspin::playlists
