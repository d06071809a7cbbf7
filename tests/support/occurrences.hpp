#pragma once
// How often a part stands in a text (a log, a monitor's transcript), for tests
// that count what a program said.
#include <cstddef>
#include <string_view>

namespace larkspin::test {

// Occurrences of `part` in `text`, overlapping ones included; 0 for an empty part.
inline std::size_t occurrences(std::string_view text, std::string_view part) {
    if (part.empty()) return 0;
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace larkspin::test
