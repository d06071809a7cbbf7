#pragma once
// A text as one word of a POSIX shell's command line, whatever it holds.
#include <string>

namespace larkspin::test {

// `text` in single quotes, each quote in it closed, escaped and reopened.
inline std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace larkspin::test
