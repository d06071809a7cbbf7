#pragma once
// The placeholders of a playlist as the interface lists them, and removing one.
#include <cstdint>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/playlists/import/import_records.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::playlists {

// By position, ordinal and id; empty for a playlist without placeholders or one
// that does not exist. Blocking.
tl::expected<std::vector<PlaylistPlaceholder>, AppError> list_playlist_placeholders(const AppState& state,
                                                                                       std::int64_t playlist_id);

// Deletes the placeholder; nothing else moves. An unknown id is no error. Blocking.
tl::expected<void, AppError> remove_playlist_placeholder(const AppState& state, std::int64_t placeholder_id);

}  // namespace larkspin::playlists
