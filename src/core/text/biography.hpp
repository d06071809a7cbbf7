#pragma once
// Tidying the biographies that online services give: Windows line ends, and the
// short form shown on an artist page. Pure functions, any thread.
#include <string>
#include <string_view>

namespace larkspin::text {

// Every CR LF made one LF (a lone CR stays), then trimmed of white space.
std::string normalize_newlines(std::string text);

// The first paragraph (text before the first blank line), its words joined by
// single spaces; when that is longer than 280 characters, cut after the last
// whole word that keeps it within 279 and ended with "…".
std::string short_biography(std::string_view text);

}  // namespace larkspin::text
