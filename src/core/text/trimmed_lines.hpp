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

// Calls `on_line` with each line of `text` split at line feeds, a carriage
// return before a line feed dropped, blank lines kept; a final line feed is not
// followed by an empty line. For readers that take one line at a time without a
// list of them.
template <class OnLine>
void for_each_line(std::string_view text, OnLine&& on_line) {
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(from, end - from);
        if (end < text.size() && line.ends_with('\r')) line.remove_suffix(1);
        on_line(line);
        from = end + 1;
    }
}

// The same lines as a list; the views point into `text`.
std::vector<std::string_view> split_lines(std::string_view text);

// The lines of `text` split at line feeds, each trimmed of Unicode white space at
// both ends (so a carriage return goes too), empty ones left out. The views point
// into `text`.
std::vector<std::string_view> trimmed_lines(std::string_view text);

}  // namespace larkspin::text
