#pragma once
// A station playlist file (PLS, M3U or M3U8) that the user picked on disk, read
// into the http(s) streams it names.
#include <filesystem>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/radio_playlist/radio_playlist.hpp"

namespace larkspin::radio {

// Files longer than this are not station playlists; one byte more is read so
// that a longer file is noticed.
inline constexpr std::size_t kPlaylistFileMaxBytes = 1'048'576;

// Both the name given and the name the path resolves to must end in .pls, .m3u
// or .m3u8 (ASCII case ignored), and the file must be a regular one; it is read
// whole (at most 1 MiB) and closed before its text is parsed, invalid UTF-8
// read as U+FFFD. Answers the http(s) entries in order (keep_stream_entries),
// never an empty list. Blocking.
tl::expected<std::vector<radio_playlist::PlaylistFileEntry>, AppError> read_playlist_file(
    const std::filesystem::path& path);

}  // namespace larkspin::radio
