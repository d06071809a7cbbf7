#pragma once
// The texts a failed playlist import shows: "playlist-import: " and a kind, then
// the underlying error's own text.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/deezer/errors.hpp"

namespace larkspin::playlist_import {

inline constexpr std::string_view kImportUnsupportedFile = "playlist-import: unsupported file";
inline constexpr std::string_view kImportNoTitleColumn = "playlist-import: no title column";
inline constexpr std::string_view kImportUnreadable = "playlist-import: unreadable";
inline constexpr std::string_view kImportEmpty = "playlist-import: empty";
inline constexpr std::string_view kImportNotFound = "playlist-import: not found";
inline constexpr std::string_view kImportUnreachable = "playlist-import: unreachable";
inline constexpr std::string_view kImportOffline = "playlist-import: offline";
inline constexpr std::string_view kImportNotDeezerLink = "playlist-import: not a deezer playlist link";
inline constexpr std::string_view kImportJoin = "playlist import join";

// `kind`, ": " and `detail`.
std::string import_error_text(std::string_view kind, std::string_view detail);

// The playlist readers' failures.
struct PlaylistFileError {
    enum class Kind : std::uint8_t { NoTitleColumn, Json, Empty };
    Kind kind = Kind::Empty;
    std::string detail;  // the JSON reader's message, for Json
};

// "no title column in the header", "not a playlist JSON: …", "the playlist has no entry".
std::string to_string(const PlaylistFileError& error);

// "playlist-import: no title column: no title column in the header" and so on.
std::string file_error_text(const PlaylistFileError& error);

// "playlist-import: not found: …" for a refusal other than a quota refusal,
// "playlist-import: unreachable: …" for everything else.
std::string deezer_error_text(const deezer::DeezerError& error);

}  // namespace larkspin::playlist_import
