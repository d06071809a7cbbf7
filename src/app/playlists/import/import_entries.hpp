#pragma once
// The body both import commands share: match the entries against the library,
// then create the playlist with its tracks and, at their places in the order,
// placeholders for the entries the library does not hold. One transaction: a
// failure leaves nothing behind.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/playlists/import/import_records.hpp"
#include "core/playlist_import/import_entry.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::playlists {

inline constexpr std::string_view kImportLogTarget = "larkspin::playlist_import";

// Blocking. `source_name` wins over `fallback_name` unless it is blank.
tl::expected<PlaylistImportResult, AppError> import_entries(const AppState& state, std::string fallback_name,
                                                            const std::vector<playlist_import::ImportEntry>& entries,
                                                            const std::optional<std::string>& source_name,
                                                            playlist_import::ImportSource source);

// Reads the file (nothing is written when that fails) and imports it; the
// playlist is named by the file, else by the file's name.
tl::expected<PlaylistImportResult, AppError> import_playlist_file(const AppState& state,
                                                                  const std::filesystem::path& source_path);

}  // namespace larkspin::playlists
