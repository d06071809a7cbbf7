#pragma once
#include <string_view>

namespace larkspin::media_controls {

// Every record of the media controls and their thread.
inline constexpr std::string_view kLogTarget = "larkspin_lib::media_controls";
inline constexpr std::string_view kThreadName = "larkspin-media-controls";

}  // namespace larkspin::media_controls
