#pragma once
// The log target of this module's records.
#include <string_view>

namespace larkspin::web_windows {

inline constexpr std::string_view kLogTarget = "larkspin::web_windows";

}  // namespace larkspin::web_windows
