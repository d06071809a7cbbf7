#pragma once
// The texts a failed playlist import shows: "playlist-import: " and a kind, then
// the underlying error's own text.
#include <cstdint>
#include <string>

#include "core/deezer/errors.hpp"

namespace larkspin::library::playlist_import {

// The playlist readers' failures.
struct PlaylistParseError {
    enum class Kind : std::uint8_t { NoTitleColumn, Unreadable, Empty };
    Kind kind = Kind::Empty;
    std::string detail;  // the JSON reader's message, for Unreadable
};

// "no title column in the header", "not a playlist JSON: …", "the playlist has no entry".
std::string to_string(const PlaylistParseError& error);

// "playlist-import: no title column: no title column in the header" and so on.
std::string file_error_text(const PlaylistParseError& error);

// "playlist-import: not found: …" for a refusal other than a quota refusal,
// "playlist-import: unreachable: …" for everything else.
std::string deezer_error_text(const deezer::DeezerError& error);

}  // namespace larkspin::library::playlist_import
