#pragma once
// The block of "key: value" pairs that describes one queue entry to an MPD client
// (currentsong, playlistinfo, playlistid).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/mpd/response_lines.hpp"
#include "app/mpd/songs/mpd_song.hpp"

namespace larkspin::mpd {

// Appends, in this order: "file", "Last-Modified", "Time", "duration", "Title",
// then "Artist", "Album", "AlbumArtist", "Track", "Disc", "Date" for the fields
// present, then "Pos" and "Id". Never touches what `out` already holds. Pure.
void write_song_info(const MpdQueueSongRow& song, std::vector<ResponsePair>& out);

// The same block as `write_song_info`, byte for byte as `format_pairs` would write
// it, appended straight to `out`: a whole queue is written without a pair per
// line. Pure.
void append_song_block(const MpdQueueSongRow& song, std::string& out);

// A stored file location as a client is shown it: a network location shows the
// name of its registered source, "/" and the path inside it (the name alone for
// the source's root), with "?" for a source that is no longer registered. Any
// other path is shown as stored.
std::string song_display_path(std::string_view stored);

// Milliseconds since 1970 as UTC "YYYY-MM-DDTHH:MM:SSZ", flooring (-1 ms is the
// last second of 1969); a day outside the calendar the program can hold gives the
// epoch. Pure.
std::string song_last_modified(std::int64_t epoch_ms);

// Milliseconds as seconds with exactly three decimals ("215.500"); negative
// counts as 0. Pure.
std::string seconds_with_millis(std::int64_t ms);

}  // namespace larkspin::mpd
