#pragma once
// The log targets of the radio module: the station catalogue's, and that of
// playing a stream address.
#include <string_view>

namespace larkspin::radio {

inline constexpr std::string_view kLogTarget = "larkspin::radio";

// The records of playing a stream address are the player commands' own.
inline constexpr std::string_view kPlayUrlLogTarget = "larkspin_lib::commands::player::radio";

}  // namespace larkspin::radio
