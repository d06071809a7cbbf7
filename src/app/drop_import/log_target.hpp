#pragma once
// The log target of the drop import's records.
#include <string_view>

namespace larkspin::drop_import {

inline constexpr std::string_view kLogTarget = "larkspin_lib::drop_import";

}  // namespace larkspin::drop_import
