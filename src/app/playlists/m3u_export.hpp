#pragma once
// Writing a playlist as an extended M3U file in UTF-8 for other players.
// Network-library tracks ("lsnet://" locators) play nowhere else and are left
// out; placeholders are not tracks and never written.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/repository/playlists.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::playlists {

struct M3uText {
    std::string text;
    std::size_t written = 0;  // tracks in the file
    std::size_t skipped = 0;  // tracks left out because their path holds a line break
};

// The file's whole text: "#EXTM3U", "#PLAYLIST:<name>", then per track an EXTINF
// line and its path, every line ending with one line feed. A path holding a
// carriage return or line feed cannot be one M3U line (a reader would take its
// tail as another entry), so such a track is left out and counted.
M3uText m3u_text(std::string_view playlist_name, const std::vector<playlist_repo::M3uExportRow>& tracks);

// Writes the file through the atomic write (a failure leaves an existing file as
// it was). Blocking: run on the blocking pool.
tl::expected<void, AppError> export_playlist_m3u(const AppState& state, std::int64_t playlist_id,
                                                 const std::filesystem::path& destination);

}  // namespace larkspin::playlists
