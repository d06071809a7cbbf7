#pragma once
#include <string_view>

namespace larkspin::external_playback {

inline constexpr std::string_view kLogTarget = "larkspin::external_playback";
// The tasks that play what a launch of the program handed over.
inline constexpr std::string_view kLaunchArgsLogTarget = "larkspin::launch_args";

}  // namespace larkspin::external_playback
