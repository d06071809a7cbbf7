#pragma once
// How a station's stream title ("Artist - Title") becomes a now-playing value.
#include <string_view>

#include "core/playback/live/now_playing.hpp"

namespace larkspin::live {

// Split at the first " - " when the text before it and the text after it are
// both non-empty once trimmed of white space (artist before, title after, both
// trimmed); otherwise the whole text, untrimmed, is the title and there is no
// artist. Pure.
NowPlaying split_stream_title(std::string_view announced);

}  // namespace larkspin::live
