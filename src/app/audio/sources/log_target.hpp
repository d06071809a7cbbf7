#pragma once
#include <string_view>

namespace larkspin::audio {

// The openers of streams and server files log under the decoder's name, as these
// loads always have been: one search finds a load's whole story.
inline constexpr std::string_view kLoadLogTarget = "larkspin::audio::decoder";

}  // namespace larkspin::audio
