#pragma once
// The last segment of a path or address written with either separator, as
// playlist files from any system hold them.
#include <optional>
#include <string_view>

namespace larkspin::text {

// The text after the last "/" or "\" (all of it when it holds neither); none when
// that is empty.
std::optional<std::string_view> path_tail(std::string_view text);

}  // namespace larkspin::text
