#pragma once
// Refusals shared by the playlist operations.
#include <cstdint>
#include <string>

#include "app/base/error.hpp"

namespace larkspin::playlists {

// "playlist 42 not found in active profile".
inline AppError playlist_not_found(std::int64_t playlist_id) {
    return AppError::other("playlist " + std::to_string(playlist_id) + " not found in active profile");
}

}  // namespace larkspin::playlists
