/*
 * Reads a position, a closed range or an open-ended range by splitting at the first colon.
 */
#include "app/mpd/range_argument.hpp"

#include "app/mpd/protocol/argument_numbers.hpp"

namespace larkspin::mpd {

std::optional<MpdRange> parse_range(std::string_view argument) {
    const auto colon = argument.find(':');
    if (colon == std::string_view::npos) {
        const auto position = protocol::parse_unsigned(argument);
        return position ? std::optional(MpdRange::single(*position)) : std::nullopt;
    }
    if (colon == 0) return std::nullopt;
    const auto start = protocol::parse_unsigned(argument.substr(0, colon));
    if (!start) return std::nullopt;
    const auto rest = argument.substr(colon + 1);
    // Tested before the second parse, which would refuse an empty text.
    if (rest.empty()) return MpdRange::from(*start);
    // For "3:7:9" the rest is "7:9", refused because parse_unsigned() must consume all of it.
    const auto end = protocol::parse_unsigned(rest);
    return end ? std::optional(MpdRange::range(*start, *end)) : std::nullopt;
}

}  // namespace larkspin::mpd
