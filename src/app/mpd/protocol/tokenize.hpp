#pragma once
// Splits one MPD command line into its tokens. White space (any Unicode white
// space) separates unquoted tokens; a double-quoted token keeps its spaces, and a
// backslash inside it takes the next character literally. An unterminated quote
// runs to the end of the line; the character after a closing quote starts the
// next token even without white space between. Outside quotes, quotes and
// backslashes are ordinary characters. Pure.
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::mpd::protocol {

std::vector<std::string> tokenize(std::string_view line);

}  // namespace larkspin::mpd::protocol
