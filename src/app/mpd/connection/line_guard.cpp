/*
 * Drops line ends and tests the first character after leading white space: "  play" passes, "GET /
 * HTTP/1.1" and "1" do not.
 */
#include "app/mpd/connection/line_guard.hpp"

#include "core/text/unicode_space.hpp"

namespace larkspin::mpd::connection {

std::string_view strip_line_end(std::string_view line) noexcept {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    return line;
}

bool looks_like_mpd_command(std::string_view line) noexcept {
    line = text::trim_start_white_space(line);
    return line.empty() || (line.front() >= 'a' && line.front() <= 'z');
}

}  // namespace larkspin::mpd::connection
