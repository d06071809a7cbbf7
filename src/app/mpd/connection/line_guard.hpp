#pragma once
// The checks every client line passes before it is parsed. Pure.
#include <string_view>

namespace larkspin::mpd::connection {

inline constexpr std::string_view kNotMpdCommandMessage = "not an MPD command; closing the connection";

// `line` without the carriage returns and line feeds at its end (any number, any
// order); other trailing white space stays.
std::string_view strip_line_end(std::string_view line) noexcept;

// False when the first character after leading white space is not a lowercase
// ASCII letter: a web browser's request or other stray traffic, which closes the
// connection rather than being answered line by line. A blank line passes.
bool looks_like_mpd_command(std::string_view line) noexcept;

}  // namespace larkspin::mpd::connection
