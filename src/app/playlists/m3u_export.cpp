/*
 * Exports a playlist of the active profile as M3U text. export_playlist_m3u reads the name and the
 * tracks, has m3u_text build the whole file in memory, and then writes it in one go, so a failed
 * read never touches the destination. The counts m3u_text returns end up in the log, not in the
 * answer.
 */
#include "app/playlists/m3u_export.hpp"

#include <span>
#include <string_view>
#include <utility>

#include "app/playlists/playlist_errors.hpp"
#include "app/state/app_state.hpp"
#include "core/base/atomic_write.hpp"
#include "core/base/blocking_task.hpp"
#include "core/logging/log.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::playlists {

namespace {

constexpr std::string_view kM3uLogTarget = "larkspin::playlists";

// Each break character becomes one space, so a carriage return followed by a line feed gives two
// and the length stays the same.
std::string without_line_breaks(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

bool holds_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// 215999 ms gives 215; anything under a second, negative lengths included, gives 0.
std::int64_t whole_seconds(std::int64_t duration_ms) {
    const std::int64_t seconds = duration_ms / 1000;
    return seconds < 1 ? 0 : seconds;
}

// A blank artist is dropped together with the " - ", leaving the title alone.
std::string display_text(const playlist_repo::M3uExportRow& track) {
    const std::string_view artists = track.artist_name ? text::trim_white_space(*track.artist_name) : std::string_view{};
    if (artists.empty()) return without_line_breaks(track.title);
    return without_line_breaks(std::string(artists) + " - " + track.title);
}

}  // namespace

M3uText m3u_text(std::string_view playlist_name, const std::vector<playlist_repo::M3uExportRow>& tracks) {
    M3uText out;
    out.text = "#EXTM3U\n#PLAYLIST:" + without_line_breaks(playlist_name) + "\n";
    for (const auto& track : tracks) {
        // Tested before the EXTINF line is added, so a skipped track leaves no such line without
        // its path. The path is not mended with spaces as the texts are, because it would then
        // name another file.
        if (holds_line_break(track.file_path)) {
            ++out.skipped;
            continue;
        }
        out.text += "#EXTINF:" + std::to_string(whole_seconds(track.duration_ms)) + "," + display_text(track) + "\n";
        out.text += track.file_path;
        out.text += "\n";
        ++out.written;
    }
    return out;
}

tl::expected<void, AppError> export_playlist_m3u(const AppState& state, std::int64_t playlist_id,
                                                 const std::filesystem::path& destination) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto name = PlaylistRepository(**leased).name(playlist_id);
    if (!name) return tl::unexpected(AppError(std::move(name.error())));
    // A read that succeeds without a value means the playlist does not exist. An existing playlist
    // without tracks passes and gives a file of the two header lines.
    if (!*name) return tl::unexpected(playlist_not_found(playlist_id));
    auto tracks = (*leased)->with_connection(
        [&](db::SqliteConnection& conn) { return playlist_repo::export_tracks(conn, playlist_id); });
    if (!tracks) return tl::unexpected(AppError(std::move(tracks.error())));

    const M3uText file = m3u_text(**name, *tracks);
    // Points into file.text, which must stay alive and unchanged until the write has ended.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.text.data());
    // The write runs as a blocking task; one that throws did not complete.
    auto write =
        base::run_blocking_task([&] { return atomic_write::write_file(destination, std::span(bytes, file.text.size())); });
    if (!write) return tl::unexpected(AppError::other("write m3u join: " + write.error()));
    // The outer result fails when the task threw, the inner one when the write itself failed; the
    // message prefix tells them apart.
    if (auto& written = *write; !written)
        return tl::unexpected(AppError::other("write m3u file: " + written.error().message));
    log::info(kM3uLogTarget, "playlist exported as m3u8",
              {{"playlist_id", playlist_id},
               {"path", destination.string()},
               {"tracks", file.written},
               {"skipped_line_break_paths", file.skipped}});
    return {};
}

}  // namespace larkspin::playlists
