#pragma once
#include <string_view>

namespace larkspin::external_playback {

inline constexpr std::string_view kLogTarget = "larkspin_lib::external_playback";
// The tasks that play what a launch of the program handed over.
inline constexpr std::string_view kLaunchArgsLogTarget = "larkspin_lib::launch_args";

}  // namespace larkspin::external_playback
