#pragma once
// A text field's value as a log line shows it, for tests that look for a line
// naming a path: bare, or in quotes (as debug_quote writes them) when it holds a
// space, a quote, an equals sign, a control byte or nothing at all. A path
// below the test's temporary folder is quoted whenever that folder's own name
// holds a space.
#include <string>
#include <string_view>

#include "core/base/error.hpp"

namespace larkspin::test {

inline std::string log_value(std::string_view text) {
    bool bare = !text.empty();
    for (const unsigned char c : text) bare = bare && c > 0x20 && c != '"' && c != '=' && c != 0x7f;
    return bare ? std::string(text) : debug_quote(text);
}

}  // namespace larkspin::test
