#pragma once
// Titles a live stream carries in its own tags (the comments of a chained Ogg
// station, for example) as a second source of the now-playing display. Titles
// from the station's in-band title blocks win: once one was seen, tags are ignored
// for the rest of the stream.
#include <optional>
#include <string>

#include "core/playback/live/now_playing.hpp"

namespace larkspin::live {

// Any thread (the decoder's). Without a title the display shows none; with both
// a title and an artist, those; with a title alone, the title split as a stream
// title. An unchanged value is not published again.
void on_stream_tags(LiveNowPlaying& state, std::optional<std::string> title, std::optional<std::string> artist);

}  // namespace larkspin::live
