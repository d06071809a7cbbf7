#pragma once
// Glob patterns over URL paths: "*" matches any run of characters within one
// path segment (never a "/"), "**" (or any longer run of stars) any run at all,
// "/" included. Every other character matches itself, case-sensitively; there
// are no escapes, classes or alternatives.
#include <string_view>

namespace larkspin::text {

// Whether `path` as a whole matches `pattern`. Costs at most
// pattern length x path length steps, whatever the pattern. Pure.
bool path_glob_match(std::string_view pattern, std::string_view path);

}  // namespace larkspin::text
