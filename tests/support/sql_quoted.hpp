#pragma once
// A text as an SQL string literal, for statements handed to the sqlite3 program
// (which takes no bound parameters): in single quotes, each quote doubled. A path
// compared as such a literal matches only itself, where a LIKE pattern would also
// take the words and wildcards of the temporary folder's own path.
#include <string>
#include <string_view>

namespace larkspin::test {

inline std::string sql_quoted(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace larkspin::test
