#pragma once
// Title-casing of single words (credit role names and the like).
#include <string>
#include <string_view>

namespace larkspin::text {

// The word with its first character replaced by its full Unicode upper-case
// mapping, which may be longer ("ß" gives "SS"); the rest stays as it is. A word
// that does not start with a valid UTF-8 character is returned unchanged.
std::string capitalize_first(std::string_view word);

}  // namespace larkspin::text
