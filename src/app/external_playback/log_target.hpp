#pragma once
#include <string_view>

namespace larkspin::external_playback {

inline constexpr std::string_view kLogTarget = "larkspin::external_playback";

}  // namespace larkspin::external_playback
