#pragma once
// Which entries of a station playlist become stations the user can add, and the
// length a station's displayed name is cut to.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/radio_playlist/radio_playlist.hpp"

namespace larkspin::radio {

// Names and titles longer than this many characters (Unicode scalar values) are cut.
inline constexpr std::size_t kStationTitleMaxChars = 200;

// The text cut after its 200th character; a shorter text is returned unchanged.
std::string clip_title(std::string_view text);

// The entries whose address is an http(s) address, in order, with the address
// trimmed of white space and the title passed through clip_title. Other schemes,
// relative addresses and file paths are dropped.
std::vector<radio_playlist::PlaylistFileEntry> keep_stream_entries(
    std::vector<radio_playlist::PlaylistFileEntry> entries);

}  // namespace larkspin::radio
