/*
 * Cuts at whichever separator comes last, so "a\b/c" gives "c"; the result views the caller's own
 * characters.
 */
#include "core/text/path_tail.hpp"

namespace larkspin::text {

std::optional<std::string_view> path_tail(std::string_view text) {
    const std::size_t sep = text.find_last_of("/\\");
    const std::string_view tail = sep == std::string_view::npos ? text : text.substr(sep + 1);
    if (tail.empty()) return std::nullopt;
    return tail;
}

}  // namespace larkspin::text
