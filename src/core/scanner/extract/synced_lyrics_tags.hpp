#pragma once
// The custom synced-lyrics keys that some players read before the standard
// lyrics item: after a lyrics write they are brought in line with it, so that a
// stale timed copy never shadows the new lyrics. Blocking file work.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/scanner/tags/taglib_detect.hpp"

namespace larkspin::scanner::extract {

// Every spelling found in the wild, in reading order; all are removed before a
// write and only the first is written.
inline constexpr std::array<std::string_view, 4> kSyncedLyricsKeys = {"SYNCEDLYRICS", "SYNCED LYRICS",
                                                                       "SYNCED_LYRICS", "LYRICS_SYNCED"};

// MPEG and raw AAC (ID3v2 user text frames, descriptions compared exactly) and
// FLAC, Ogg Vorbis, Opus and Speex (Vorbis comments, keys in any ASCII case):
// every synced key removed and, with a timed text, "SYNCEDLYRICS" set to it. The
// file is rewritten through a temporary copy, and only when its keys differ from
// that; a raw AAC stream without an ID3v2 tag and a FLAC file without Vorbis
// comments are left alone, as are other containers.
tl::expected<void, std::string> rewrite_synced_lyrics(const std::filesystem::path& path, tags::Container container,
                                                      const std::optional<std::string>& timed);

}  // namespace larkspin::scanner::extract

namespace larkspin::scanner::extract::dsf_tags {

// The DSF block: the first user text frame of each synced key removed and, with
// a timed text, a "SYNCEDLYRICS" frame added; written in place only when that
// removed or added a frame.
tl::expected<void, std::string> write_synced_lyrics(const std::filesystem::path& path,
                                                    const std::optional<std::string>& timed);

}  // namespace larkspin::scanner::extract::dsf_tags
