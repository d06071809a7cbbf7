#pragma once
// The log target of playing streams.
#include <string_view>

namespace larkspin::radio {

inline constexpr std::string_view kLogTarget = "larkspin::radio";

}  // namespace larkspin::radio
