#pragma once
#include <string>
#include <string_view>

namespace larkspin {

// A LIKE pattern (escape character: one backslash) that matches `text` as a
// literal substring: "\", "%" and "_" get a backslash in front, and the result is
// wrapped in "%" on both sides.
std::string sql_like_pattern(std::string_view text);

}  // namespace larkspin
