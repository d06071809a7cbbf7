#pragma once
// Lyrics kept in an audio file's tags: the synced-lyrics custom fields, the
// standard lyrics items of the main tag, the unsynced custom fields, and a long
// description field as a last resort. Blocking file reads; any thread. Files whose
// ID3v2 chapter frames nest are never handed to the tag reader.
#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/scanner/extract/synced_lyrics_tags.hpp"
#include "core/scanner/tags/file_tags.hpp"

namespace larkspin::lyrics::embedded_lyrics {

// Read in this order; the first is also the only one a tag write adds.
inline constexpr const auto& kSyncedLyricsFields = scanner::extract::kSyncedLyricsKeys;
inline constexpr std::array<std::string_view, 5> kUnsyncedLyricsFields = {
    "UNSYNCEDLYRICS", "UNSYNCED LYRICS", "UNSYNCED_LYRICS", "LYRICS_UNSYNCED", "LYRICS"};

// The tag lyrics, trimmed; none when the file has none or cannot be read.
std::optional<std::string> read_tag_lyrics(const std::filesystem::path& path);

// The first non-blank value (trimmed) of the named custom fields, in list order:
// Vorbis comments of FLAC, Ogg and Speex files by key in any ASCII case; ID3v2
// user text frames of MP3 files by exact description. None for other types.
std::optional<std::string> read_custom_fields(const scanner::FileTags& tags, std::span<const std::string_view> names);

// The description field when it holds at least four lines and is no video
// service's credit, trimmed.
std::optional<std::string> read_description_lyrics(const std::filesystem::path& path);

}  // namespace larkspin::lyrics::embedded_lyrics
