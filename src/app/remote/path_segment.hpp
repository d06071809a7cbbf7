#pragma once
// Server identifiers inside request paths: each one percent-encoded as exactly one
// path segment, so an id can never reach another endpoint ("..", "a/b").
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::remote::client {

// Unreserved characters kept, every other byte "%XX"; none for "", "." and "..".
std::optional<std::string> encode_path_segment(std::string_view text);

}  // namespace larkspin::remote::client
