#pragma once
// Lyrics for audio files opened from outside the library: the file's own lyrics
// (only for files the external-files queue holds) and the artist-and-title
// lookup of radio songs, in the order the profile's LRCLIB preference says.
// Local lyrics are answered, never stored. Blocking.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/external_playback/services.hpp"
#include "app/lyrics/lyrics_result.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::lyrics {
class LyricsServices;
}

namespace larkspin::lyrics::file_lyrics {

// Tags, then a sidecar file, then the description field of `path`; none for a
// network-library path or when nothing is found. Never fails.
std::optional<LyricsResult> local_lyrics_for_path(const std::optional<std::filesystem::path>& path,
                                                  std::int64_t track_id);

// Preference off: the local lookup, then the radio lookup (its error fails).
// Preference on: the radio lookup, then the local one, whose answer drops a
// radio error. `files` may be null (no external-files queue).
tl::expected<std::optional<LyricsResult>, AppError> fetch_file_lyrics(LyricsServices& services, db::Pool& pool,
                                                                      const external_playback::FileSession* files,
                                                                      std::string_view path, std::string_view artist,
                                                                      std::string_view title, std::int64_t track_id);

}  // namespace larkspin::lyrics::file_lyrics
