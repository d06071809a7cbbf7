#pragma once
// Line-based outside documents (playlists and the like) as their meaningful lines.
#include <string_view>
#include <vector>

namespace larkspin::text {

// `text` without any number of leading U+FEFF byte-order marks (UTF-8).
std::string_view skip_byte_order_marks(std::string_view text) noexcept;

// `text` cut at every `separator`: n separators give n + 1 pieces (empty ones
// kept). The views point into `text`.
std::vector<std::string_view> split_on(std::string_view text, char separator);

// The lines of `text` split at line feeds, a carriage return before a line feed
// dropped, blank lines kept; a final line feed is not followed by an empty line.
// The views point into `text`.
std::vector<std::string_view> split_lines(std::string_view text);

// The lines of `text` split at line feeds, each trimmed of Unicode white space at
// both ends (so a carriage return goes too), empty ones left out. The views point
// into `text`.
std::vector<std::string_view> trimmed_lines(std::string_view text);

}  // namespace larkspin::text
